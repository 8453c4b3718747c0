/*
 * Declares the structs of the desired-configuration document and the functions that read each one
 * from JSON. Optional members mean "not set, leave the switch alone". Plain vectors and maps read
 * as empty when absent, and the two remove flags default to false. After the namespace, a macro
 * specialises json::Reader for each record type, so lists and maps of them decode through these
 * parse functions. The macro is undefined again, so it ends with this header.
 */
#pragma once
// The desired-configuration document as the Write tab builds it. An absent
// setting means "leave the switch as it is", so flags keep three states
// (absent, true, false) and texts two (absent, given).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/dialect.hpp"
#include "json/reader.hpp"

namespace tv::config {

struct Device {
  std::optional<std::string> hostname;
  std::optional<std::string> vendor;
  std::optional<std::string> model;
  std::optional<std::string> os;
};

struct Global {
  std::optional<bool> ip_routing;
  std::optional<bool> green_ethernet;
  std::optional<bool> smartport;
  std::optional<bool> igmp_snooping;
  std::optional<bool> jumbo_frames;
  std::optional<std::string> default_gateway;
  std::optional<bool> save_to_startup;
};

struct VlanIgmp {
  std::optional<bool> snooping;
  std::optional<bool> querier;
  std::optional<std::string> querier_address;
  std::optional<bool> immediate_leave;
};

struct Vlan {
  // Required when reading; the renderer refuses 0 and anything above 4094.
  std::uint16_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> ip;
  std::optional<VlanIgmp> igmp;
  // When true only id is used: the VLAN is removed and its other settings are skipped. VLAN 1
  // can't be removed.
  bool remove = false;
};

struct Route {
  // CIDR text; the next hop is a plain IPv4 address.
  std::string prefix;
  std::string next_hop;
};

struct Qos {
  std::optional<std::string> trust;
  std::optional<std::string> profile;
  // Keys are DSCP numbers as decimal text and values are queues 1-4; the renderer ignores keys
  // that aren't small decimals.
  std::map<std::string, std::uint8_t> dscp_to_queue;
};

enum class PortMode : std::uint8_t { access, trunk };
// Indexed by PortMode's value, so both must keep this order.
inline constexpr std::array<std::string_view, 2> kPortModeIds = {"access", "trunk"};

struct PortSettings {
  std::optional<PortMode> mode;
  // The access VLAN, used only when the mode is not trunk.
  std::optional<std::uint16_t> vlan;
  std::optional<std::uint16_t> native_vlan;
  // Empty means "use the profile's list", so a row can't clear a profile's tagged VLANs.
  std::vector<std::uint16_t> tagged;
  std::optional<bool> qos_trust;
  std::optional<std::string> description;
  std::optional<bool> shutdown;
};

// One row of the port table: its own keys and the settings beside them.
struct PortAssignment {
  // Comma-separated pieces; a piece of only digits and "-" gets the switch's port prefix.
  std::string range;
  std::optional<std::string> profile;
  // Read from the same JSON object as range and profile.
  PortSettings settings;
};

struct DhcpPool {
  std::string name;
  // Empty when absent; it must be CIDR text unless remove is set.
  std::string network;
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::optional<std::string> gateway;
  std::vector<std::string> dns;
  std::optional<std::string> domain;
  // Written as "lease N" with no range check.
  std::optional<std::uint32_t> lease_days;
  bool remove = false;
};

struct Dhcp {
  std::optional<bool> server;
  std::vector<DhcpPool> pools;
};

struct Access {
  std::optional<bool> ssh;
  std::optional<bool> telnet;
  std::optional<bool> http;
  std::optional<bool> https;
};

struct NetConfig {
  std::optional<std::string> schema;
  Device device;
  Global global;
  std::vector<Vlan> vlans;
  std::vector<Route> routes;
  std::optional<Qos> qos;
  // Keyed by profile name, which PortAssignment::profile refers to; an unknown name fails
  // rendering.
  std::map<std::string, PortSettings> port_profiles;
  std::vector<PortAssignment> ports;
  std::optional<Dhcp> dhcp;
  std::optional<Access> access;
};

// Reads the whole document; the first decoding error is the result.
Result<NetConfig> parse_net_config(const json::Json& v);

Result<Device> parse_device(const json::Json& v);
Result<Global> parse_global(const json::Json& v);
Result<Vlan> parse_vlan(const json::Json& v);
Result<std::vector<Vlan>> parse_vlans(const json::Json& v);
Result<VlanIgmp> parse_vlan_igmp(const json::Json& v);
Result<Route> parse_route(const json::Json& v);
Result<std::vector<Route>> parse_routes(const json::Json& v);
Result<Qos> parse_qos(const json::Json& v);
Result<PortMode> parse_port_mode(const json::Json& v);
Result<PortSettings> parse_port_settings(const json::Json& v);
Result<std::map<std::string, PortSettings>> parse_port_profiles(const json::Json& v);
Result<PortAssignment> parse_port_assignment(const json::Json& v);
Result<std::vector<PortAssignment>> parse_port_assignments(const json::Json& v);
Result<Dhcp> parse_dhcp(const json::Json& v);
Result<DhcpPool> parse_dhcp_pool(const json::Json& v);
Result<std::vector<DhcpPool>> parse_dhcp_pools(const json::Json& v);
Result<Access> parse_access(const json::Json& v);

}  // namespace tv::config

// Each Reader forwards to the matching parse function, so vectors and maps of these types decode
// element by element.
#define TV_CONFIG_READER(Type, parse)                                        \
  template <>                                                                \
  struct tv::json::Reader<tv::config::Type> {                                \
    static Result<tv::config::Type> read(const Json& v) { return tv::config::parse(v); } \
  };

TV_CONFIG_READER(Device, parse_device)
TV_CONFIG_READER(Global, parse_global)
TV_CONFIG_READER(Vlan, parse_vlan)
TV_CONFIG_READER(VlanIgmp, parse_vlan_igmp)
TV_CONFIG_READER(Route, parse_route)
TV_CONFIG_READER(Qos, parse_qos)
TV_CONFIG_READER(PortMode, parse_port_mode)
TV_CONFIG_READER(PortSettings, parse_port_settings)
TV_CONFIG_READER(PortAssignment, parse_port_assignment)
TV_CONFIG_READER(Dhcp, parse_dhcp)
TV_CONFIG_READER(DhcpPool, parse_dhcp_pool)
TV_CONFIG_READER(Access, parse_access)

#undef TV_CONFIG_READER
