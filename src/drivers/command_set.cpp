/*
 * Holds the per-dialect table of commands to send and extracts port names from an interface
 * listing. dialect_commands indexes a static array of ten CommandSet rows by the dialect's
 * position, so the rows must stay in the same order as the dialect ids. Several rows come from the
 * cisco and fastpath builders; the fastpath rows differ only in the pager-off commands passed in.
 * parse_port_names walks the listing line by line, takes each line's first token, filters it, and
 * collects a lower-cased list without repeats.
 */
#include "drivers/command_set.hpp"

#include <array>
#include <cstddef>

#include "drivers/text.hpp"
#include "json/utf8.hpp"

namespace tv::drivers {

namespace {

// Only Cisco rows have a per-VLAN IGMP command, with "{}" standing for the VLAN id, and they try
// two multicast group commands in order.
CommandSet cisco() {
  return {{"terminal datadump"},
          "show running-config",
          "show mac address-table",
          "show arp",
          {"show ip igmp snooping groups", "show bridge multicast address-table"},
          "show interfaces status",
          "show ip igmp snooping querier",
          "show ip igmp snooping interface {}"};
}

CommandSet fastpath(std::vector<std::string_view> pager_off) {
  return {std::move(pager_off),
          "show running-config",
          "show mac-addr-table",
          "show arp",
          {"show mac-address-table igmpsnooping"},
          "show interfaces status all",
          "show igmpsnooping querier vlan detail",
          std::nullopt};
}

// One row per dialect, in the order of config::kDialectIds.
const std::array<CommandSet, 10>& table() {
  // This is built once, on the first call. Its string_views point at string literals, so the
  // returned reference stays valid for the whole program.
  static const std::array<CommandSet, 10> rows = {
      cisco(),
      cisco(),
      cisco(),
      CommandSet{{"no page"},
                 "show running-config",
                 "show mac-address",
                 "show arp",
                 {"show ip igmp groups"},
                 "show interfaces brief",
                 "show ip igmp",
                 std::nullopt},
      CommandSet{{"no page"},
                 "show running-config",
                 "show mac-address-table",
                 "show arp",
                 {"show ip igmp snooping groups"},
                 "show interface brief",
                 "show ip igmp snooping",
                 std::nullopt},
      fastpath({"terminal length 0"}),
      CommandSet{{"disable clipaging"},
                 "show configuration",
                 "show fdb",
                 "show iparp",
                 {"show igmp group"},
                 "show ports no-refresh",
                 "show igmp snooping detail",
                 std::nullopt},
      CommandSet{{"terminal more disable"},
                 "show running-config",
                 "show vlan mac-address-entry",
                 "show ip arp",
                 {"show ip igmp group"},
                 "show interfaces gigabitEthernet name",
                 "show ip igmp interface",
                 std::nullopt},
      fastpath({"terminal length 0"}),
      fastpath({"cli", "enable", "terminal length 0"}),
  };
  return rows;
}

// substr clamps to the length of s, so a prefix longer than s simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The first run of non-white-space characters.
std::string_view first_token(std::string_view line) {
  // start stays npos until the first non-white-space code point is found; i is advanced by
  // utf8::next, so multi-byte white space also ends a token.
  std::size_t i = 0, start = std::string_view::npos;
  while (i < line.size()) {
    std::size_t at = i;
    bool ws = utf8::is_white_space(utf8::next(line, i));
    if (start == std::string_view::npos) {
      if (!ws) start = at;
    } else if (ws) {
      return line.substr(start, at - start);
    }
  }
  // A token that runs to the end of the line is returned whole, and a blank or all-white-space
  // line gives an empty view.
  return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

}  // namespace

const CommandSet& dialect_commands(config::Dialect d) {
  return table()[config::dialect_position(d)];
}

std::vector<std::string> parse_port_names(std::string_view listing) {
  std::vector<std::string> names;
  for (std::string_view line : lines(listing)) {
    std::string_view token = first_token(line);
    if (token.empty()) continue;
    std::string name = to_lower(token);
    // The prefix test runs on the lower-cased name, so entries such as "Po1", "LAG2" or "Vlan10"
    // are dropped.
    if (starts_with(name, "po") || starts_with(name, "ch") || starts_with(name, "lag") ||
        starts_with(name, "trk") || starts_with(name, "vlan"))
      continue;
    if (!is_interface_name(token)) continue;
    // The token must contain a letter, ':' or '/', so a token such as "12" is skipped.
    bool marked = false;
    for (char c : token)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '/') marked = true;
    if (!marked) continue;
    // A linear scan keeps listing order. Repeats are compared after lower-casing, so "Gi1/0/1" and
    // "gi1/0/1" count as one name.
    bool seen = false;
    for (const auto& n : names) seen = seen || n == name;
    if (!seen) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace tv::drivers
