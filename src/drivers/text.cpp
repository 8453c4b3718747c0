/*
 * Compiles the console patterns into RE2 after rewriting them, then applies them to escape
 * removal, prompt lines, output cutting, error lines and interface names, and adds two
 * lower-casing helpers. translate_pattern spells `\s` as an explicit Unicode white-space class and
 * `\d` as `\p{Nd}`, and replaces an x flag by deleting unescaped white space itself. Each accessor
 * compiles its pattern once into a function-local static, so later calls share one RE2. strip_into
 * is the single escape walker behind strip_ansi and strip_ansi_stable; the stable form can hold
 * back an unfinished escape so a capture that arrives in pieces is stripped as it would be whole.
 */
#include "drivers/text.hpp"

#include <locale.h>
#include <re2/re2.h>
#include <wctype.h>

#include <cstring>
#include <utility>

#include "json/utf8.hpp"

namespace tv::drivers {

namespace {

// Unicode White_Space, for `\s`: RE2's own class is ASCII only.
constexpr std::string_view kWhiteSpaceBody =
    R"(\t\n\x{0B}\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";

// Allocated with new and never freed, so the references held in the accessors' statics stay valid
// until the program ends; RE2::Quiet keeps compile errors from being logged, and none is reported
// here.
const re2::RE2& compiled(std::string_view source) {
  // Each caller keeps its own function-local static; this only builds.
  auto* re = new re2::RE2(translate_pattern(source), re2::RE2::Quiet);
  return *re;
}

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

}  // namespace

// Only a leading group made purely of the flags i, m, s, U and x is read as flags: x is taken out
// and the rest kept, so "(?ix)" becomes "(?i)" and "(?x)" disappears. Any other start is copied as
// it stands.
std::string translate_pattern(std::string_view src) {
  std::string out;
  std::size_t i = 0;
  bool extended = false;
  if (src.substr(0, 2) == "(?") {
    auto close = src.find(')');
    std::string_view flags = src.substr(2, close - 2);
    if (close != std::string_view::npos && flags.find_first_not_of("imsUx") == std::string_view::npos) {
      std::string kept;
      for (char f : flags) {
        if (f == 'x')
          extended = true;
        else
          kept += f;
      }
      if (!kept.empty()) out += "(?" + kept + ")";
      i = close + 1;
    }
  }
  bool in_class = false;
  for (; i < src.size(); ++i) {
    char c = src[i];
    // An escape pair is handled whole, so an escaped '[' or ']' never toggles in_class and an
    // escaped space survives extended mode. Inside a class `\s` adds only the class body, since a
    // second pair of brackets there would nest.
    if (c == '\\' && i + 1 < src.size()) {
      char n = src[++i];
      if (n == 's') {
        if (in_class)
          out += kWhiteSpaceBody;
        else
          out += "[" + std::string(kWhiteSpaceBody) + "]";
      } else if (n == 'd') {
        // Decimal digits of any script, as the source's engine reads `\d`.
        out += "\\p{Nd}";
      } else {
        // Every other escape is copied as its two characters.
        out += c;
        out += n;
      }
      continue;
    }
    if (extended && (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'))
      continue;
    // A plain toggle with no nesting; it only decides how `\s` is spelled.
    if (c == '[') in_class = true;
    if (c == ']') in_class = false;
    out += c;
  }
  return out;
}

const re2::RE2& ansi_regex() {
  static const re2::RE2& re = compiled(kAnsiPattern);
  return re;
}
const re2::RE2& prompt_regex() {
  static const re2::RE2& re = compiled(kPromptPattern);
  return re;
}
const re2::RE2& pager_regex() {
  static const re2::RE2& re = compiled(kPagerPattern);
  return re;
}
const re2::RE2& confirm_regex() {
  static const re2::RE2& re = compiled(kConfirmPattern);
  return re;
}
const re2::RE2& interface_name_regex() {
  static const re2::RE2& re = compiled(kInterfaceNamePattern);
  return re;
}

// RE2 reports the match as a view into text, so its offset is the distance between the two data
// pointers.
std::optional<std::size_t> search(const re2::RE2& re, std::string_view text) {
  re2::StringPiece m;
  if (!re.Match(piece(text), 0, text.size(), re2::RE2::UNANCHORED, &m, 1)) return std::nullopt;
  return static_cast<std::size_t>(m.data() - text.data());
}

namespace {

// Whether `rest`, which begins with ESC and is no escape sequence, could
// still become one when more bytes follow it.
bool could_become_escape(std::string_view rest) {
  // Mirrors the forms of the pattern: a lone ESC, ESC with '(' or ')' and nothing after, or ESC
  // '[' followed only by digits, ';' and '?' may still complete. "\x1b[12;" is held, while "\x1b[1
  // " is not.
  if (rest.size() == 1) return true;
  char k = rest[1];
  if (k == '(' || k == ')') return rest.size() == 2;
  if (k != '[') return false;
  for (std::size_t j = 2; j < rest.size(); ++j) {
    char c = rest[j];
    if (!((c >= '0' && c <= '9') || c == ';' || c == '?')) return false;
  }
  return true;
}

// Removes escapes from text into out; stops before an unfinished trailing
// escape when `hold_tail` is set. Returns the bytes consumed.
std::size_t strip_into(std::string_view text, std::string& out, bool hold_tail) {
  const re2::RE2& re = ansi_regex();
  std::size_t pos = 0;
  while (pos < text.size()) {
    // memchr jumps to the next ESC, so the plain text before it is copied in one append.
    const void* hit = std::memchr(text.data() + pos, 0x1b, text.size() - pos);
    if (!hit) break;
    std::size_t esc = static_cast<const char*>(hit) - text.data();
    out.append(text.data() + pos, esc - pos);
    re2::StringPiece m;
    // Every form begins with ESC, so a match anchored here is the leftmost
    // match from here on.
    if (re.Match(piece(text), esc, text.size(), re2::RE2::ANCHOR_START, &m, 1)) {
      pos = esc + m.size();
      continue;
    }
    // An ESC that matches no form but could still grow ends the walk there and leaves the tail
    // unconsumed; otherwise that ESC byte is kept as text and the scan resumes one byte after it.
    if (hold_tail && could_become_escape(text.substr(esc))) return esc;
    out += '\x1b';
    pos = esc + 1;
  }
  if (pos < text.size()) out.append(text.data() + pos, text.size() - pos);
  // Reached only when nothing was held back, so all of text counts as consumed.
  return text.size();
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  strip_into(text, out, false);
  return out;
}

std::size_t strip_ansi_stable(std::string_view text, std::string& out) {
  return strip_into(text, out, true);
}

std::size_t escape_at(std::string_view text) {
  // Checking the first byte avoids running the regex on text that cannot start an escape.
  if (text.empty() || text.front() != '\x1b') return 0;
  re2::StringPiece m;
  if (!ansi_regex().Match(piece(text), 0, text.size(), re2::RE2::ANCHOR_START, &m, 1)) return 0;
  return m.size();
}

bool is_prompt_line(std::string_view line) {
  std::string_view t = utf8::trim_end(line);
  // Every character the pattern allows is one byte, and it allows 81.
  if (t.empty() || t.size() > 81) return false;
  if (!re2::RE2::FullMatch(piece(t), prompt_regex())) return false;
  // Runs on the trimmed line and folds case over ASCII only.
  return ascii_lower(t).find("password") == std::string::npos;
}

namespace {

// Where the command's output lies in a capture: [begin, end).
std::pair<std::size_t, std::size_t> output_span(std::string_view output, std::string_view command) {
  const std::size_t last = output.rfind('\n');
  // Without any line feed there is no finished prompt line, so the span is empty.
  if (last == std::string_view::npos) return {0, 0};
  // Everything before the last line feed, which ends the prompt line off.
  std::size_t begin = 0, end = last;
  const std::size_t first = output.find('\n');
  // The first line is dropped only when, with its end trimmed, it ends with the trimmed command,
  // so an echo may carry a prompt in front. An empty command matches any first line. With a single
  // line feed, first equals last and begin becomes end + 1, which the next check turns into an
  // empty span.
  if (ends_with(utf8::trim_end(output.substr(0, first)), utf8::trim(command))) begin = first + 1;
  if (begin > end) return {0, 0};
  while (begin < end && output[begin] == '\n') ++begin;
  while (end > begin && output[end - 1] == '\n') --end;
  return {begin, end};
}

}  // namespace

std::string clean_output(std::string_view output, std::string_view command) {
  auto [begin, end] = output_span(output, command);
  return std::string(output.substr(begin, end - begin));
}

void clean_output_in_place(std::string& capture, std::string_view command) {
  auto [begin, end] = output_span(capture, command);
  // Truncating first keeps begin a valid offset, since begin never exceeds end.
  capture.resize(end);
  capture.erase(0, begin);
}

void LineIterator::cut(std::size_t from) {
  // The end iterator is recognised by start_ alone, so any from past the text compares equal to
  // end(); a text ending in '\n' sets next_ to its size and so yields no empty last line.
  if (from >= text_.size()) {
    start_ = kEnd;
    return;
  }
  start_ = from;
  const std::size_t nl = text_.find('\n', from);
  if (nl == std::string_view::npos) {
    length_ = text_.size() - from;
    next_ = text_.size();
    return;
  }
  length_ = nl - from;
  // Only a '\r' right before '\n' is dropped; a last line without '\n' keeps its '\r'.
  if (length_ > 0 && text_[nl - 1] == '\r') --length_;
  next_ = nl + 1;
}

// Lines are trimmed first, so indented error text counts, and the first matching line wins. "% %
// bad" gives "bad"; a lone "%" without a space is not an error line.
std::optional<std::string> find_cli_error(std::string_view output) {
  for (std::string_view line : lines(output)) {
    std::string_view t = utf8::trim(line);
    if (starts_with(t, "% ")) {
      while (starts_with(t, "% ")) t.remove_prefix(2);
      return std::string(t);
    }
    if (starts_with(t, "Error:") || starts_with(t, "Invalid input")) return std::string(t);
  }
  return std::nullopt;
}

// Each comma piece must match the pattern fully on its own, so an empty piece from a leading,
// trailing or doubled comma rejects the whole token.
bool is_interface_name(std::string_view token) {
  if (token.empty()) return false;
  const re2::RE2& re = interface_name_regex();
  std::size_t start = 0;
  for (;;) {
    auto comma = token.find(',', start);
    std::string_view part = token.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (part.empty() || !re2::RE2::FullMatch(piece(part), re)) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The C.UTF-8 locale is opened once; if it cannot be opened, only ASCII is lowered and other
// characters pass through unchanged. Lowering maps one code point to one code point, so no
// lower-case form grows longer.
std::string to_lower(std::string_view text) {
  static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = utf8::next(text, i);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    } else if (utf8_locale) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8_locale));
    }
    utf8::append(out, c);
  }
  return out;
}

}  // namespace tv::drivers
