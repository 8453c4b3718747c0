#pragma once
// The command runner's examination as first written, for comparing the
// incremental examiner against: the whole capture copied, cleaned and
// searched after every chunk, the buffer replaced afterwards.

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
    std::string_view trimmed = utf8::trim_end(clean);
    if (auto at = drivers::search(drivers::pager_regex(), trimmed)) {
      buffer_ = clean.substr(0, *at);
      return {Examination::Kind::pager, " "};
    }
    auto nl = clean.rfind('\n');
    std::string last = nl == std::string::npos ? clean : clean.substr(nl + 1);
    bool has_lf = nl != std::string::npos;
    if (answer_) {
      std::string cmd(utf8::trim(command_));
      std::string_view t = utf8::trim_end(last);
      bool echo = !has_lf && !cmd.empty() && t.size() >= cmd.size() &&
                  t.substr(t.size() - cmd.size()) == cmd;
      if (!echo && !drivers::is_prompt_line(last) &&
          drivers::search(drivers::confirm_regex(), last)) {
        std::string lower = last;
        for (char& c : lower)
          if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        std::string a = lower.find("yes/no") != std::string::npos      ? "yes\r"
                        : lower.find("[confirm]") != std::string::npos ? "\r"
                                                                       : "Y";
        buffer_ = clean + "\n";
        return {Examination::Kind::confirm, a};
      }
    }
    if (has_lf && drivers::is_prompt_line(last)) {
      std::string line(utf8::trim(last));
      return {line.rfind(base_, 0) == 0 ? Examination::Kind::prompt : Examination::Kind::prompt_candidate, {}};
    }
    return {};
  }
  std::string text() const { return drivers::strip_ansi(buffer_); }

 private:
  std::string command_, base_;
  bool answer_;
  std::string buffer_;
};

}  // namespace tv::session
