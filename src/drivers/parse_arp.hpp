#pragma once
// ARP tables, from a switch or from the computer's own `arp -a`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace tv::drivers {

struct ArpEntry {
  std::string ip;
  std::string mac;
  std::optional<std::uint16_t> vlan;
  std::string interface;
  bool operator==(const ArpEntry&) const = default;
};

std::optional<ArpEntry> parse_arp_line(std::string_view line);
std::vector<ArpEntry> parse_arp_table(std::string_view text);

json::OJson to_json(const ArpEntry& entry);
json::OJson to_json(const std::vector<ArpEntry>& entries);

}  // namespace tv::drivers
