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
      prompt_(utf8::trim(session_prompt)),
      base_(prompt_base(prompt_)),
      answer_confirmations_(answer_confirmations),
      gated_(drivers::search(drivers::pager_regex(), trimmed_command_) ||
             drivers::search(drivers::confirm_regex(), trimmed_command_)),
      kept_(fresh_scan()),
      done_(kept_) {}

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
  text_changed_from(size);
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
  text_changed_from(*from);
  std::string pending = text_.substr(*from);
  text_.resize(*from);
  while (!escapes_.empty() && escapes_.back() >= *from) escapes_.pop_back();
  strip_into_text(pending);
}

namespace {

bool is_prompt_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("_.-()/:*[] ", c) != nullptr);
}

// A prompt line ends in "#" or ">": a cheap look before the pattern's.
bool is_prompt_row(std::string_view row) {
  std::string_view t = trim_end_from_back(row);
  return !t.empty() && (t.back() == '#' || t.back() == '>') && drivers::is_prompt_line(row);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

CaptureExaminer::Scan CaptureExaminer::fresh_scan() const {
  Scan s;
  const std::size_t n = trimmed_command_.size();
  s.m.assign(n + 1, 0);
  s.r.assign(n + 1, 0);
  s.m[0] = s.r[0] = 1;
  if (n == 0) {
    // Nothing to follow: the first line is the (empty) echo.
    s.complete = true;
    s.alive = false;
    s.prompt = -1;
  }
  return s;
}

// One character of a segment. Returns whether it ended an echo of the whole
// command.
bool CaptureExaminer::step(Scan& s, char c) const {
  const std::string& cmd = trimmed_command_;
  const std::size_t n = cmd.size();
  bool prompt_done = false;
  if (s.prompt >= 0) {
    const auto k = static_cast<std::size_t>(s.prompt);
    if (k < base_.size())
      s.prompt = c == base_[k] ? s.prompt + 1 : -1;
    else if (c == '#' || c == '>')
      prompt_done = true, s.prompt = -1;
    else if (is_prompt_char(c) && k < 80)
      ++s.prompt;
    else
      s.prompt = -1;
  }

  bool completed = false;
  std::vector<unsigned char>& m = s.m;
  if (c == '\b') {
    // The cursor goes back over the echo, which is then written again.
    m[0] = m[0] | m[1];
    for (std::size_t p = 1; p < n; ++p) m[p] = m[p + 1];
  } else {
    // A space may be the echo's own or stand where the line wraps: it
    // moves no position it does not match.
    const bool space = c == ' ' || c == '\t';
    completed = m[n - 1] && cmd[n - 1] == c;
    for (std::size_t p = n - 1; p > 0; --p) m[p] = (m[p - 1] && cmd[p - 1] == c) || (space && m[p]);
    m[0] = space && m[0];
    // After the cursor went back (or a reprinted prompt), "$" stands for
    // the part of the line scrolled out of sight: the visible tail starts
    // somewhere in what has been echoed. (The backspaces count columns,
    // not bytes, so they do not say where.)
    if (c == '$' && s.dollar)
      for (std::size_t x = 1; x <= std::min(s.high, n - 1); ++x) m[x] = 1;
  }
  m[n] = 0;
  if (prompt_done) m[0] = 1;
  s.dollar = c == '\b' || prompt_done;
  s.alive = false;
  for (std::size_t p = 0; p < n; ++p) {
    if (!m[p]) continue;
    s.alive = true;
    s.high = std::max(s.high, p);
    if (!s.complete) s.r[p] = 1;
  }
  return completed;
}

// A CR or LF: what follows starts at the line's first column, where the
// echo may go on (after a wrap), be reprinted or redrawn (with or without
// the prompt), or give way to a line of the switch's own.
void CaptureExaminer::segment_break(Scan& s) const {
  const std::size_t n = trimmed_command_.size();
  if (n == 0) return;
  if (s.segment > 0) {
    s.row_alive = s.alive;
    if (s.complete) {
      // Once the echo is whole, only a reprint of it, from its start, is
      // followed, and a line that is not one ends it.
      if (s.alive)
        s.r = s.m;
      else
        std::fill(s.r.begin(), s.r.end(), 0);
      s.r[0] = 1;
      s.r[n] = 0;
    }
  }
  s.m = s.r;
  s.alive = true;
  s.prompt = 0;
  s.dollar = true;
  s.segment = 0;
}

void CaptureExaminer::row_end(Scan& s, std::size_t lf) const {
  std::string_view all = text_;
  const std::size_t start = output_start(s);
  const std::size_t from = std::max(s.row_start, start);
  if (lf < from) return;
  std::string_view row = all.substr(from, lf - from);
  std::string_view whole = all.substr(s.row_start, lf - s.row_start);
  if (s.row_start > start && is_prompt_row(whole)) {
    s.prompt_row = s.row_start;
    s.prompt_row_end = lf;
    s.question_row = kNone;
    return;
  }
  if (answer_confirmations_ && s.row_start >= answered_upto_ && !(gated_ && s.row_alive) &&
      !drivers::is_prompt_line(whole) && drivers::search(drivers::confirm_regex(), row)) {
    s.question_row = from;
    s.question_row_end = lf;
  }
}

void CaptureExaminer::scan(Scan& s, std::size_t to) const {
  std::string_view t = text_;
  while (s.pos < to) {
    const char c = t[s.pos];
    if (c == '\n' || c == '\r') {
      segment_break(s);
      if (c == '\n') {
        row_end(s, s.pos);
        s.row_start = s.pos + 1;
      }
      ++s.pos;
      continue;
    }
    if (!s.alive && s.prompt < 0) {
      // Neither echo nor a prompt: on to the next line end.
      std::size_t j = s.pos;
      while (j < to && t[j] != '\n' && t[j] != '\r') ++j;
      s.segment += j - s.pos;
      s.pos = j;
      continue;
    }
    const bool completed = step(s, c);
    ++s.segment;
    ++s.pos;
    if (completed) {
      s.complete = true;
      s.echo_end = s.pos;
      // Lines before the echo are no command's output.
      s.prompt_row = s.question_row = kNone;
    }
  }
}

// How many lines that are not blank stand after the one holding `from` and
// before the line starting at `row`, counted up to `most`.
std::size_t CaptureExaminer::lines_between(std::size_t from, std::size_t row, std::size_t most) const {
  std::string_view t = text_;
  std::size_t count = 0;
  while (row > 0 && count < most) {
    const std::size_t prev = line_start(t, row - 1);
    if (prev <= from) break;
    if (!trim_end_from_back(t.substr(prev, row - 1 - prev)).empty()) ++count;
    row = prev;
  }
  return count;
}

void CaptureExaminer::text_changed_from(std::size_t at) {
  if (at < kept_.pos) kept_ = fresh_scan();
  answered_upto_ = std::min(answered_upto_, at);
}

void CaptureExaminer::answered() {
  text_ += '\n';
  keep_all();
  answered_upto_ = text_.size();
  kept_.question_row = kNone;
}

std::string_view CaptureExaminer::last_line() const {
  std::string_view t = text_;
  return t.substr(line_start(t, t.size()));
}

std::string_view CaptureExaminer::prompt_line() const {
  if (end_ == kNone || end_ > text_.size()) return last_line();
  return std::string_view(text_).substr(end_row_, end_ - end_row_);
}

// What follows the prompt line, and what came before the echo, are cut:
// clean_output then drops the echo's line as it always does.
void CaptureExaminer::cut_to_output(std::string& out) const {
  if (end_ != kNone && end_ <= out.size()) out.resize(end_);
  if (done_.complete && done_.echo_end > 0 && done_.echo_end <= out.size())
    out.replace(0, done_.echo_end, trimmed_command_);
  drivers::clean_output_in_place(out, command_);
}

std::string CaptureExaminer::result() const {
  std::string out = text_;
  cut_to_output(out);
  return out;
}

std::string CaptureExaminer::take_result() {
  std::string out = std::move(text_);
  text_.clear();
  escapes_.clear();
  held_from_ = 0;
  cut_to_output(out);
  kept_ = done_ = fresh_scan();
  end_ = kNone;
  return out;
}

Examination CaptureExaminer::examine() {
  std::string_view all = text_;
  end_ = kNone;

  // A pager prompt ends on the last line of the trimmed text, but the white
  // space inside its marker may hold line feeds: search from two lines up.
  std::string_view trimmed = trim_end_from_back(all);
  std::size_t from = line_start(trimmed, trimmed.size());
  for (int i = 0; i < 2; ++i) from = line_start(trimmed, skip_white_space_back(trimmed, from));

  // Lines before that window are scanned once; the rest at every look, as a
  // pager answer may still cut it.
  if (std::size_t keep = std::min(from, held_from_); keep > kept_.pos) scan(kept_, keep);
  done_ = kept_;
  scan(done_, held_from_);
  const Scan& s = done_;
  const std::size_t start = output_start(s);
  // A command that holds such text of its own is looked at only after its
  // whole echo, and never in a line that may still be echo.
  const bool look = s.complete || !gated_;
  const bool last_may_be_echo = gated_ && s.alive;

  if (look) {
    std::size_t at = std::max(from, start);
    if (gated_) at = last_may_be_echo ? kNone : std::max(at, s.row_start);
    if (at < trimmed.size()) {
      if (auto hit = drivers::search(drivers::pager_regex(), trimmed.substr(at))) {
        cut_at(at + *hit);
        return {Examination::Kind::pager, " "};
      }
    }
  }

  std::string_view last = all.substr(s.row_start);
  const bool last_is_prompt = drivers::is_prompt_line(last);
  if (answer_confirmations_ && look && !last_is_prompt) {
    // The question is the switch's last line after the echo, or an earlier
    // one that only lines of other kinds (log lines) have followed.
    std::size_t q = kNone, q_end = all.size();
    const std::size_t q_from = std::max(s.row_start, start);
    if (s.row_start >= answered_upto_ && !last_may_be_echo &&
        drivers::search(drivers::confirm_regex(), all.substr(q_from))) {
      q = q_from;
    } else if (s.question_row != kNone) {
      q = s.question_row;
      q_end = s.question_row_end;
    }
    if (q != kNone) {
      std::string lower = drivers::ascii_lower(all.substr(q, q_end - q));
      std::string answer = lower.find("yes/no") != std::string::npos      ? "yes\r"
                           : lower.find("[confirm]") != std::string::npos ? "\r"
                                                                          : "Y";
      return {Examination::Kind::confirm, std::move(answer)};
    }
  }

  if (s.row_start > start && last_is_prompt) {
    end_ = all.size();
    end_row_ = s.row_start;
    const std::string_view line = utf8::trim(last);
    // The prompt the command was typed at, right after a log line or two
    // that followed the echo, may be the start of a reprint of the command
    // (the switch's answer still to come): that one waits for the quiet.
    const std::size_t lines = line == prompt_ ? lines_between(start, s.row_start, 3) : 0;
    const bool may_be_reprint = lines >= 1 && lines <= 2;
    const bool own = starts_with(line, base_);
    return {s.complete && own && !may_be_reprint ? Examination::Kind::prompt
                                                 : Examination::Kind::prompt_candidate,
            {}};
  }
  // The session's own prompt with only other lines after it (a log line
  // printed right after the prompt): the end, once the switch is quiet.
  if (s.prompt_row != kNone && !last_is_prompt) {
    std::string_view row = all.substr(s.prompt_row, s.prompt_row_end - s.prompt_row);
    if (starts_with(utf8::trim(row), base_)) {
      end_ = s.prompt_row_end;
      end_row_ = s.prompt_row;
      return {Examination::Kind::prompt_candidate, {}};
    }
  }
  return {};
}

}  // namespace tv::session
