#pragma once
// The command runner's examination in its plain form, for comparing the
// incremental examiner against: the whole capture copied, cleaned and
// searched after every chunk, the buffer replaced after a pager prompt and
// once a question is answered.

#include <algorithm>
#include <string>
#include <string_view>

#include "drivers/text.hpp"
#include "json/utf8.hpp"
#include "session/examiner.hpp"

namespace tv::session {

class WholeCapture {
 public:
  WholeCapture(std::string command, std::string prompt, bool answer)
      : command_(std::move(command)), base_(prompt_base(prompt)), answer_(answer) {}
  void append(std::string_view raw) { buffer_ += raw; }
  Examination examine() {
    std::string clean = drivers::strip_ansi(buffer_);
    std::size_t echo = echo_end(clean);
    std::string_view trimmed = utf8::trim_end(clean);
    if (echo < trimmed.size()) {
      if (auto at = drivers::search(drivers::pager_regex(), trimmed.substr(echo))) {
        buffer_ = clean.substr(0, echo + *at);
        return {Examination::Kind::pager, " "};
      }
    }
    auto nl = clean.rfind('\n');
    std::string last = nl == std::string::npos ? clean : clean.substr(nl + 1);
    bool has_lf = nl != std::string::npos;
    if (answer_) {
      std::string cmd(utf8::trim(command_));
      std::string_view t = utf8::trim_end(last);
      bool whole_echo = !has_lf && !cmd.empty() && t.size() >= cmd.size() &&
                        t.substr(t.size() - cmd.size()) == cmd;
      std::string question = clean.substr(std::max(nl == std::string::npos ? 0 : nl + 1, echo));
      if (!whole_echo && !drivers::is_prompt_line(last) &&
          drivers::search(drivers::confirm_regex(), question)) {
        std::string lower = question;
        for (char& c : lower)
          if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        std::string a = lower.find("yes/no") != std::string::npos      ? "yes\r"
                        : lower.find("[confirm]") != std::string::npos ? "\r"
                                                                       : "Y";
        return {Examination::Kind::confirm, a};
      }
    }
    if (has_lf && drivers::is_prompt_line(last)) {
      std::string line(utf8::trim(last));
      return {line.rfind(base_, 0) == 0 ? Examination::Kind::prompt : Examination::Kind::prompt_candidate, {}};
    }
    return {};
  }
  void answered() { buffer_ = drivers::strip_ansi(buffer_) + "\n"; }
  std::string text() const { return drivers::strip_ansi(buffer_); }

 private:
  // Where the command's echo ends: after the white space and the longest
  // start of the command that the capture begins with; 0 when it begins
  // with none of it.
  std::size_t echo_end(std::string_view clean) const {
    std::string cmd(utf8::trim(command_));
    std::size_t i = 0, k = 0;
    while (i < clean.size() && std::string_view(" \t\r\n").find(clean[i]) != std::string_view::npos) ++i;
    while (i < clean.size() && k < cmd.size() && clean[i] == cmd[k] && clean[i] != '\x1b') ++i, ++k;
    return k == 0 ? 0 : i;
  }

  std::string command_, base_;
  bool answer_;
  std::string buffer_;
};

}  // namespace tv::session
