#pragma once
// How the ports of a running configuration are set up: interface blocks,
// their setting lines, and the VLAN names.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace tv::drivers {

struct PortConfigEntry {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> mode;
  std::optional<std::uint16_t> vlan;
  std::optional<std::uint16_t> native_vlan;
  std::vector<std::uint16_t> tagged;
  bool qos_trust = false;
  bool shutdown = false;
  bool operator==(const PortConfigEntry&) const = default;
};

struct PortConfigResult {
  std::vector<std::string> names;
  std::vector<PortConfigEntry> ports;
  std::map<std::uint16_t, std::string> vlan_names;
};

// A heading range never expands to more ports than this; a larger one
// names no port.
inline constexpr std::uint64_t max_range_ports = 4096;
// Nor does a whole configuration name more distinct ports: a heading that
// would pass the total names no port, however many headings came before.
inline constexpr std::size_t max_read_ports = 4096;

std::vector<std::uint16_t> parse_vlan_list(std::string_view text);
std::string normalize_interface_name(std::string_view item);
std::vector<std::string> expand_interface_range(const std::string& name);

// The ports of the running configuration, post-processed and kept to those
// `names` lists (all of them when `names` is empty), with the VLAN names.
PortConfigResult parse_port_config(std::vector<std::string> names, std::string_view config);

json::OJson to_json(const PortConfigResult& result);

}  // namespace tv::drivers
