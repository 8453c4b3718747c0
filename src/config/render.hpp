#pragma once
// Rendering a configuration document into Cisco Business CLI lines for
// global configuration mode, with the few SG300 differences. Pure: the same
// document and dialect always give the same lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/dialect.hpp"
#include "config/net_config.hpp"
#include "json/result.hpp"

namespace tv::config {

struct RenderOutput {
  // One CLI line each, no terminators. A line starting with "!" is a comment
  // for the reader of the preview and is never sent.
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
};

inline bool is_comment_line(std::string_view line) { return !line.empty() && line.front() == '!'; }

Result<RenderOutput> render_lines(const NetConfig& config, Dialect dialect);

// "configure terminal", the lines, "end" and, when saving, the copy command,
// each followed by a line feed.
std::string build_script(const std::vector<std::string>& lines, bool save);

struct Ipv4Cidr {
  std::uint32_t address = 0;  // as written, host bits kept
  std::uint32_t mask = 0;
};

// A strict dotted quad: four numbers 0-255 without leading zeros, at most 15
// characters, nothing around it.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string format_ipv4(std::uint32_t address);

// "address/length" with a length of 1 to 32.
Result<Ipv4Cidr> parse_ipv4_cidr(std::string_view text);

// Sorted, repeats dropped, consecutive runs as "first-last", joined by ",".
std::string format_vlan_list(std::vector<std::uint16_t> ids);

// A text with white space in it loses its double quotes and is wrapped in
// one pair; any other text is returned unchanged.
std::string cli_quote(std::string_view text);

// Whether the text holds U+0000-U+001F, U+007F, U+0080-U+009F, U+2028 or
// U+2029, which would become extra keystrokes or line ends on the switch
// console.
bool has_control_character(std::string_view text);

}  // namespace tv::config
