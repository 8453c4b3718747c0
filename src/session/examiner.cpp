#include "session/examiner.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "drivers/text.hpp"
#include "json/utf8.hpp"

namespace tv::session {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The start of the character that ends at i.
std::size_t char_before(std::string_view t, std::size_t i) {
  std::size_t j = i - 1;
  while (j > 0 && is_continuation(t[j])) --j;
  return j;
}

std::size_t skip_white_space_back(std::string_view t, std::size_t i) {
  while (i > 0) {
    std::size_t j = char_before(t, i);
    std::size_t k = j;
    if (!utf8::is_white_space(utf8::next(t, k))) break;
    i = j;
  }
  return i;
}

// Trailing white space removed, working from the end only.
std::string_view trim_end_from_back(std::string_view t) {
  return t.substr(0, skip_white_space_back(t, t.size()));
}

std::size_t line_start(std::string_view t, std::size_t i) {
  if (i == 0) return 0;
  const void* nl = ::memrchr(t.data(), '\n', i);
  return nl ? static_cast<const char*>(nl) - t.data() + 1 : 0;
}

bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

std::string prompt_base(std::string_view prompt) {
  auto paren = prompt.find('(');
  if (paren != std::string_view::npos) return std::string(prompt.substr(0, paren));
  if (!prompt.empty() && (prompt.back() == '#' || prompt.back() == '>'))
    return std::string(prompt.substr(0, prompt.size() - 1));
  return std::string(prompt);
}

CaptureExaminer::CaptureExaminer(std::string_view command, std::string_view session_prompt,
                                 bool answer_confirmations)
    : command_(command),
      trimmed_command_(utf8::trim(command)),
      base_(prompt_base(utf8::trim(session_prompt))),
      answer_confirmations_(answer_confirmations),
      echo_open_(!trimmed_command_.empty()) {}

void CaptureExaminer::append(std::string_view raw) {
  if (raw.empty()) return;
  if (held_from_ == text_.size()) {
    // Nothing held back: the new bytes go straight in, copied once.
    strip_into_text(raw);
    return;
  }
  std::string pending = text_.substr(held_from_);
  pending.append(raw);
  text_.resize(held_from_);
  strip_into_text(pending);
}

void CaptureExaminer::strip_into_text(std::string_view pending) {
  std::size_t from = text_.size();
  std::size_t used = drivers::strip_ansi_stable(pending, text_);
  note_escapes(from, text_.size());
  held_from_ = text_.size();
  text_.append(pending.substr(used));
}

void CaptureExaminer::note_escapes(std::size_t from, std::size_t to) {
  while (from < to) {
    const void* hit = std::memchr(text_.data() + from, 0x1b, to - from);
    if (!hit) return;
    std::size_t at = static_cast<const char*>(hit) - text_.data();
    escapes_.push_back(at);
    from = at + 1;
  }
}

void CaptureExaminer::cut_at(std::size_t size) {
  text_.resize(size);
  while (!escapes_.empty() && escapes_.back() >= size) escapes_.pop_back();
  held_from_ = size;
  strip_kept_text();
}

void CaptureExaminer::keep_all() {
  note_escapes(held_from_, text_.size());
  held_from_ = text_.size();
  strip_kept_text();
}

// The kept text is examined again as if the switch had sent it, with its
// escapes removed once more: removing one can join the bytes around it into
// another. Only an ESC that now begins an escape, or could with the next
// bytes, changes anything; the text before it stays as it is.
void CaptureExaminer::strip_kept_text() {
  std::string_view kept = text_;
  std::optional<std::size_t> from;
  for (std::size_t at : escapes_) {
    if (drivers::escape_at(kept.substr(at)) > 0) {
      from = at;
      break;
    }
  }
  if (!from && !escapes_.empty()) {
    std::size_t at = escapes_.back();
    std::string scratch;
    if (drivers::strip_ansi_stable(kept.substr(at), scratch) < kept.size() - at) from = at;
  }
  if (!from) return;
  std::string pending = text_.substr(*from);
  text_.resize(*from);
  while (!escapes_.empty() && escapes_.back() >= *from) escapes_.pop_back();
  strip_into_text(pending);
}

// Only the text before held_from_ is final: held bytes may yet become an
// escape. An ESC that stays in the text is never part of the echo, so the
// echo holds none and later escape removal never reaches into it.
void CaptureExaminer::follow_echo() {
  std::size_t i = echo_end_;
  while (echo_open_ && i < held_from_) {
    char ch = text_[i];
    if (echo_matched_ == 0 && (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n')) {
      ++i;
    } else if (ch == trimmed_command_[echo_matched_] && ch != '\x1b') {
      ++i;
      echo_open_ = ++echo_matched_ < trimmed_command_.size();
    } else {
      // The switch's own text: after an echo cut short, or with no echo at all.
      echo_open_ = false;
      if (echo_matched_ == 0) i = 0;
    }
  }
  echo_end_ = i;
}

void CaptureExaminer::answered() {
  text_ += '\n';
  keep_all();
}

std::string_view CaptureExaminer::last_line() const {
  std::string_view t = text_;
  return t.substr(line_start(t, t.size()));
}

std::string CaptureExaminer::result() const { return drivers::clean_output(text_, command_); }

std::string CaptureExaminer::take_result() {
  std::string out = std::move(text_);
  text_.clear();
  escapes_.clear();
  held_from_ = 0;
  drivers::clean_output_in_place(out, command_);
  return out;
}

Examination CaptureExaminer::examine() {
  follow_echo();
  std::string_view all = text_;

  // A pager prompt ends on the last line of the trimmed text, but the white
  // space inside its marker may hold line feeds: search from two lines up,
  // but not in the echo.
  std::string_view trimmed = trim_end_from_back(all);
  std::size_t from = line_start(trimmed, trimmed.size());
  for (int i = 0; i < 2; ++i) from = line_start(trimmed, skip_white_space_back(trimmed, from));
  from = std::max(from, echo_end_);
  if (from < trimmed.size()) {
    if (auto at = drivers::search(drivers::pager_regex(), trimmed.substr(from))) {
      cut_at(from + *at);
      return {Examination::Kind::pager, " "};
    }
  }

  std::string_view last = last_line();
  bool has_line_feed = last.size() != all.size();
  if (answer_confirmations_) {
    // A question is what the switch prints on the last line after the echo.
    std::string_view question = all.substr(std::max(all.size() - last.size(), echo_end_));
    // Before the first line feed the capture may be the echo of the command
    // alone, whose own words must not be taken for a question.
    bool echo = !has_line_feed && !trimmed_command_.empty() &&
                ends_with(utf8::trim_end(last), trimmed_command_);
    if (!echo && !drivers::is_prompt_line(last) &&
        drivers::search(drivers::confirm_regex(), question)) {
      std::string lower = drivers::ascii_lower(question);
      std::string answer = lower.find("yes/no") != std::string::npos      ? "yes\r"
                           : lower.find("[confirm]") != std::string::npos ? "\r"
                                                                          : "Y";
      return {Examination::Kind::confirm, std::move(answer)};
    }
  }

  if (has_line_feed && drivers::is_prompt_line(last)) {
    std::string_view line = utf8::trim(last);
    if (line.substr(0, base_.size()) == base_) return {Examination::Kind::prompt, {}};
    return {Examination::Kind::prompt_candidate, {}};
  }
  return {};
}

}  // namespace tv::session
