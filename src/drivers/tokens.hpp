#pragma once
// Token-level readers shared by every show-output parser: lines, white-space
// tokens, bounded numbers, MAC addresses, VLAN ids and IPv4 addresses.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/text.hpp"

namespace tv::drivers {

// Calls f(line) for each of lines(text).
template <class F>
void for_each_line(std::string_view text, F&& f) {
  for (std::string_view line : lines(text)) f(line);
}

std::vector<std::string_view> split_lines(std::string_view text);

// The runs of non-white-space (Unicode White_Space) in `line`, appended to
// `out` after clearing it, so a caller can reuse one vector for every line.
void tokenize(std::string_view line, std::vector<std::string_view>& out);
std::vector<std::string_view> tokenize(std::string_view line);

// Comparisons without regard to ASCII case, `lower_word` in lower case. For
// the words the parsers look for this equals comparing Unicode lower-case
// forms: no non-ASCII letter lowers into any of them.
bool contains_ci(std::string_view text, std::string_view lower_word);
bool starts_with_ci(std::string_view text, std::string_view lower_word);
bool equals_ci(std::string_view text, std::string_view lower_word);

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Holds an ASCII letter, ':' or '/': what tells a port name from a bare number.
bool has_port_mark(std::string_view token);

// Reads an unsigned decimal number: ASCII digits only (a leading '+' when
// `allow_plus`), nothing else, and a value that fits T. Anything else,
// overflow included, is no number.
template <class T>
std::optional<T> read_unsigned(std::string_view text, bool allow_plus = true) {
  if (allow_plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!is_ascii_digit(c)) return std::nullopt;
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Lower-case colon form (aa:bb:cc:dd:ee:ff) of a MAC address written in
// colon/hyphen groups of one or two digits, as 0011.2233.4455 or as
// 001122-334455; none for anything else.
std::optional<std::string> normalize_mac(std::string_view text);

// A VLAN id written with a "vlan" or "v" prefix (Vlan20, v20), 1 to 4094.
std::optional<std::uint16_t> parse_vlan_token(std::string_view token);
// A VLAN id in a table cell: a plain number (a '+' allowed) or a prefixed one.
std::optional<std::uint16_t> parse_vlan_cell(std::string_view token);
// A strict dotted quad, optionally wrapped in parentheses.
std::optional<std::uint32_t> parse_ipv4_token(std::string_view token);
// A strict dotted quad without anything around it.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(std::uint32_t address);

}  // namespace tv::drivers
