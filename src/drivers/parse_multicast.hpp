#pragma once
// IGMP snooping group tables: group, VLAN and member ports per line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace tv::drivers {

struct MulticastEntry {
  std::optional<std::uint16_t> vlan;
  std::string group;
  std::vector<std::string> ports;
  bool operator==(const MulticastEntry&) const = default;
};

// The port names among the tokens that follow a group token, each token's
// comma-separated pieces in order.
std::vector<std::string> multicast_port_tokens(const std::vector<std::string_view>& tokens);

std::vector<MulticastEntry> parse_multicast_groups(std::string_view text);

json::OJson to_json(const std::vector<MulticastEntry>& entries);

}  // namespace tv::drivers
