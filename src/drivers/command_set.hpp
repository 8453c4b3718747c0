#pragma once
// What to type on a switch of each dialect to read each thing, as one table,
// and the port-name list cut out of an interface listing.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/dialect.hpp"

namespace tv::drivers {

struct CommandSet {
  // Sent once each, in order, right after login.
  std::vector<std::string_view> pager_off_commands;
  std::string_view running_config;
  std::string_view mac_table;
  std::string_view arp_table;
  // Tried in order.
  std::vector<std::string_view> multicast_groups;
  std::string_view interfaces;
  std::string_view igmp_querier;
  // "{}" stands for the VLAN id.
  std::optional<std::string_view> igmp_per_vlan;
};

const CommandSet& dialect_commands(config::Dialect d);

inline constexpr std::chrono::milliseconds show_timeout{60000};
inline constexpr std::chrono::milliseconds running_config_timeout{120000};

// The port names of an interface listing, lower-cased, in listing order,
// each once; port-channel, trunk and header lines left out.
std::vector<std::string> parse_port_names(std::string_view listing);

}  // namespace tv::drivers
