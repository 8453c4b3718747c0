#pragma once
// The text rules for reading a switch console: escape removal, the CLI
// prompt, pager and confirmation patterns, output cleaning, error lines and
// interface names. Everything here is a pure function of its input.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace tv::drivers {

// The pattern texts as this system defines them. RE2 differs from them in
// two ways (ASCII-only `\s`, no extended mode), so what is compiled is a
// mechanical translation of each; see text.cpp.
inline constexpr std::string_view kAnsiPattern =
    R"(\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][A-Za-z0-9]|\x1b[=>78])";
inline constexpr std::string_view kPromptPattern = R"(^[A-Za-z0-9_.\-()/:*\[\] ]{1,80}[#>]$)";
inline constexpr std::string_view kPagerPattern =
    R"((?i)(--\s*more\s*--|more:\s*<space>|press any key to continue|press <space> to continue)[^\n]*$)";
inline constexpr std::string_view kConfirmPattern =
    R"((?i)(\(y/n\)|\[y/n\]|\(yes/no\)|\[yes/no\]|\[confirm\]|are you sure|continue\s*\?|proceed\s*\?)[^\n]*$)";
inline constexpr std::string_view kInterfaceNamePattern =
    "(?ix)^(\n"
    "            (gi|te|fa|xg|tw|fo|hu|eth|ethernet|gigabitethernet|tengigabitethernet|port|lag|po|ch|"
    "trk|mgmt|1/1/)[a-z]*[\\d/:.\\-,]*\\d\n"
    "          | \\d+[/:]\\d+([/:]\\d+)?(-[\\d/:]+)?\n"
    "          | [A-Z]?\\d+(-[A-Z]?\\d+)?\n"
    "        )$";

// The compiled patterns, built once on first use and shared read-only.
const re2::RE2& ansi_regex();
const re2::RE2& prompt_regex();
const re2::RE2& pager_regex();
const re2::RE2& confirm_regex();
const re2::RE2& interface_name_regex();

// The RE2 source each pattern is compiled from.
std::string translate_pattern(std::string_view source);

// The start of the leftmost match in `text`, if any.
std::optional<std::size_t> search(const re2::RE2& re, std::string_view text);

// The text with every escape sequence removed, left to right.
std::string strip_ansi(std::string_view text);
// Appends strip_ansi(text) to out, except for a trailing escape sequence
// that is not complete yet: that is left in `text` for the next call, which
// receives it again in front of the new bytes. Returns how many bytes of
// `text` were consumed.
std::size_t strip_ansi_stable(std::string_view text, std::string& out);
// The length of the escape sequence that `text` begins with; 0 for none.
std::size_t escape_at(std::string_view text);

// Trailing white space removed; a match of the prompt pattern as a whole,
// not containing "password" in any case.
bool is_prompt_line(std::string_view line);

// The command's output cut out of an escape-free capture that runs from the
// command's echo to the prompt after it: without the echo line, the prompt
// line and line feeds at either end. Carriage returns stay.
std::string clean_output(std::string_view output, std::string_view command);
// The same cut made inside `capture`, which is left holding exactly what
// clean_output returns: no copy of a long output.
void clean_output_in_place(std::string& capture, std::string_view command);

// The lines of a show output: cut at '\n', a '\r' right before the '\n'
// dropped, a last line without '\n' counted, nothing after a final '\n'.
//   for (std::string_view line : lines(text)) ...
class LineIterator {
 public:
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  LineIterator() = default;
  explicit LineIterator(std::string_view text) : text_(text) { cut(0); }
  std::string_view operator*() const { return text_.substr(start_, length_); }
  LineIterator& operator++() {
    cut(next_);
    return *this;
  }
  LineIterator operator++(int) {
    LineIterator was = *this;
    cut(next_);
    return was;
  }
  bool operator==(const LineIterator& o) const { return start_ == o.start_; }

 private:
  static constexpr std::size_t kEnd = std::string_view::npos;
  void cut(std::size_t from);
  std::string_view text_;
  std::size_t start_ = kEnd, length_ = 0, next_ = kEnd;
};

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  LineIterator begin() const { return LineIterator(text_); }
  LineIterator end() const { return {}; }

 private:
  std::string_view text_;
};

inline Lines lines(std::string_view text) { return Lines(text); }

// The switch's error text: the first line that, trimmed, begins with "% ",
// "Error:" or "Invalid input", with every leading "% " removed.
std::optional<std::string> find_cli_error(std::string_view output);

// True when every comma-separated piece of the token names a port or
// interface.
bool is_interface_name(std::string_view token);

// Unicode simple lower-casing of UTF-8 text.
std::string to_lower(std::string_view text);
// Only A to Z lower-cased; every other byte kept.
std::string ascii_lower(std::string_view text);

}  // namespace tv::drivers
