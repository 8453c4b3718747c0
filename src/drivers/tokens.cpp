/*
 * Reads tokens out of show-output lines: line lists, splitting at Unicode white space, ASCII
 * case-blind word tests, and strict readers for MAC addresses, VLAN ids and IPv4 addresses. Each
 * reader returns std::nullopt instead of a partial value when its input does not fit the exact
 * form. The views returned by tokenize and split_lines point into the caller's text, which must
 * outlive them. All three MAC forms fill one twelve-digit buffer that colon_form prints.
 */
#include "drivers/tokens.hpp"

#include "json/utf8.hpp"

namespace tv::drivers {

// Each view points into text, '\r' before '\n' already dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for_each_line(text, [&](std::string_view line) { out.push_back(line); });
  return out;
}

namespace {

char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Length of the white-space scalar at text[i], or 0. Most bytes are ASCII,
// so the decoder runs only for the few lead bytes that can start one.
std::size_t white_space_at(std::string_view text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0d)) ? 1 : 0;
  // Only these lead bytes can begin a non-ASCII White_Space scalar: 0xC2 for U+0085 and U+00A0,
  // 0xE1 for U+1680, 0xE2 for the U+20xx ones, 0xE3 for U+3000. Any other byte, continuation bytes
  // included, counts as non-space.
  if (c != 0xc2 && c != 0xe1 && c != 0xe2 && c != 0xe3) return 0;
  std::size_t j = i;
  char32_t cp = utf8::next(text, j);
  // The decoder's advance is the length to skip.
  return utf8::is_white_space(cp) ? j - i : 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool all_hex(std::string_view s) {
  for (char c : s)
    if (hex_value(c) < 0) return false;
  return true;
}

// A ':' goes before every even position after the first, so 12 digits give 17 characters:
// "001122AABBCC" becomes "00:11:22:aa:bb:cc".
std::string colon_form(const char (&digits)[12]) {
  std::string out;
  out.reserve(17);
  for (int i = 0; i < 12; ++i) {
    if (i > 0 && i % 2 == 0) out += ':';
    out += lower_char(digits[i]);
  }
  return out;
}

}  // namespace

// White space is skipped by its encoded width, while non-space is walked one byte at a time; a
// token ends only at a white-space scalar or at the end of the line.
void tokenize(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t i = 0, n = line.size();
  while (i < n) {
    std::size_t w;
    while (i < n && (w = white_space_at(line, i)) > 0) i += w;
    if (i >= n) break;
    std::size_t start = i;
    while (i < n && white_space_at(line, i) == 0) ++i;
    out.push_back(line.substr(start, i - start));
  }
}

std::vector<std::string_view> tokenize(std::string_view line) {
  std::vector<std::string_view> out;
  tokenize(line, out);
  return out;
}

// Only text is lowered, so an upper-case letter in word never matches.
bool starts_with_ci(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower_char(text[i]) != word[i]) return false;
  return true;
}

bool equals_ci(std::string_view text, std::string_view word) {
  return text.size() == word.size() && starts_with_ci(text, word);
}

bool contains_ci(std::string_view text, std::string_view word) {
  // An empty word is found in any text; otherwise every offset is tried in turn.
  if (word.empty()) return true;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    if (starts_with_ci(text.substr(i), word)) return true;
  return false;
}

bool has_port_mark(std::string_view token) {
  for (char c : token)
    if (is_ascii_letter(c) || c == ':' || c == '/') return true;
  return false;
}

std::optional<std::string> normalize_mac(std::string_view t) {
  char digits[12];
  // Six groups of one or two hex digits, each separator ':' or '-'.
  if (t.size() >= 11 && t.size() <= 17) {
    // A one-digit group is padded with '0', so "0:1b:2:3:4:5" gives "00:1b:02:03:04:05". ':' and
    // '-' may be mixed, and a seventh group, an empty group or a separator at the end rejects the
    // text.
    int groups = 0, nd = 0;
    std::size_t i = 0;
    bool ok = true;
    while (ok) {
      std::size_t start = i;
      while (i < t.size() && hex_value(t[i]) >= 0) ++i;
      std::size_t len = i - start;
      if (len < 1 || len > 2 || groups == 6) {
        ok = false;
        break;
      }
      if (len == 1) digits[nd++] = '0';
      for (std::size_t k = start; k < i; ++k) digits[nd++] = t[k];
      ++groups;
      if (i == t.size()) break;
      if (t[i] != ':' && t[i] != '-') {
        ok = false;
        break;
      }
      ++i;
    }
    if (ok && groups == 6) return colon_form(digits);
  }
  // Three groups of four hex digits split by dots, as 0011.2233.4455.
  if (t.size() == 14 && t[4] == '.' && t[9] == '.' && all_hex(t.substr(0, 4)) &&
      all_hex(t.substr(5, 4)) && all_hex(t.substr(10, 4))) {
    int nd = 0;
    for (char c : t)
      if (c != '.') digits[nd++] = c;
    return colon_form(digits);
  }
  // Two groups of six hex digits split by one hyphen, as 001122-334455.
  if (t.size() == 13 && t[6] == '-' && all_hex(t.substr(0, 6)) && all_hex(t.substr(7, 6))) {
    int nd = 0;
    for (char c : t)
      if (c != '-') digits[nd++] = c;
    return colon_form(digits);
  }
  return std::nullopt;
}

namespace {

// Up to 65535 the value as read; anything longer or larger is out of range.
std::optional<std::uint16_t> vlan_in_range(std::string_view digits) {
  auto v = read_unsigned<std::uint16_t>(digits, false);
  // Only 1 to 4094 pass, so 0 and 4095 are rejected. No '+' is allowed here, since callers have
  // already dealt with one.
  if (!v || *v < 1 || *v > 4094) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::uint16_t> parse_vlan_token(std::string_view token) {
  std::string_view rest;
  // The longer prefix is tried first, so "vlan20" is not read as "v" followed by "lan20".
  if (starts_with_ci(token, "vlan"))
    rest = token.substr(4);
  else if (starts_with_ci(token, "v"))
    rest = token.substr(1);
  else
    return std::nullopt;
  std::size_t n = 0;
  while (n < rest.size() && is_ascii_digit(rest[n])) ++n;
  // Only the leading digits count, so "Vlan20.1" gives 20, while "Vlan" alone gives none.
  if (n == 0) return std::nullopt;
  return vlan_in_range(rest.substr(0, n));
}

std::optional<std::uint16_t> parse_vlan_cell(std::string_view token) {
  std::string_view digits = token;
  // After a dropped '+', "+20" reads as 20. A lone "+" or any non-digit falls through to the
  // prefixed reader with the '+' still in front, where it fails.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  bool plain = !digits.empty();
  for (char c : digits)
    if (!is_ascii_digit(c)) plain = false;
  if (plain) return vlan_in_range(digits);
  return parse_vlan_token(token);
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    std::size_t start = i;
    while (i < text.size() && is_ascii_digit(text[i]) && i - start < 4) ++i;
    std::size_t len = i - start;
    if (len < 1 || len > 3) return std::nullopt;
    // Leading zeros such as "01" are rejected, though a lone "0" is allowed.
    if (len > 1 && text[start] == '0') return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = start; k < i; ++k) value = value * 10 + unsigned(text[k] - '0');
    if (value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  if (i != text.size()) return std::nullopt;
  return address;
}

std::optional<std::uint32_t> parse_ipv4_token(std::string_view token) {
  auto paren = [](char c) { return c == '(' || c == ')'; };
  while (!token.empty() && paren(token.front())) token.remove_prefix(1);
  while (!token.empty() && paren(token.back())) token.remove_suffix(1);
  return parse_ipv4(token);
}

std::string format_ipv4(std::uint32_t a) {
  // The highest byte is printed first, the inverse of parse_ipv4.
  return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 255) + '.' +
         std::to_string((a >> 8) & 255) + '.' + std::to_string(a & 255);
}

}  // namespace tv::drivers
