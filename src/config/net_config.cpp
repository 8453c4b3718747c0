/*
 * Decodes the desired-configuration document from JSON, with one function per record type. Each
 * record function default-constructs its struct, lists one Field per JSON key bound to a member,
 * and lets json::read_record fill the members. A key left out keeps the member's default, and only
 * fields marked Presence::required must be present. Nested records, lists and maps are read
 * through the json::Reader specialisations that the header registers for these functions.
 * parse_net_config therefore reaches every level of the document through read_record and read.
 */
#include "config/net_config.hpp"

namespace tv::config {

namespace {

using json::field;
using json::Json;
using json::Presence;

}  // namespace

Result<Device> parse_device(const Json& v) {
  Device d;
  // JSON keys are camelCase and members snake_case; this list is the only mapping between them.
  const json::Field fields[] = {field("hostname", d.hostname), field("vendor", d.vendor),
                                field("model", d.model), field("os", d.os)};
  // On a decoding error that error is returned and d is discarded; otherwise d holds every key
  // that was present.
  TV_TRY(json::read_record(v, "Device", fields));
  return d;
}

Result<Global> parse_global(const Json& v) {
  Global g;
  const json::Field fields[] = {
      field("ipRouting", g.ip_routing),       field("greenEthernet", g.green_ethernet),
      field("smartport", g.smartport),        field("igmpSnooping", g.igmp_snooping),
      field("jumboFrames", g.jumbo_frames),   field("defaultGateway", g.default_gateway),
      field("saveToStartup", g.save_to_startup)};
  TV_TRY(json::read_record(v, "Global", fields));
  return g;
}

Result<VlanIgmp> parse_vlan_igmp(const Json& v) {
  VlanIgmp i;
  const json::Field fields[] = {field("snooping", i.snooping), field("querier", i.querier),
                                field("querierAddress", i.querier_address),
                                field("immediateLeave", i.immediate_leave)};
  TV_TRY(json::read_record(v, "VlanIgmp", fields));
  return i;
}

Result<Vlan> parse_vlan(const Json& v) {
  Vlan vlan;
  // Only id is required. Its range of 1-4094 is checked when rendering, not here.
  const json::Field fields[] = {field("id", vlan.id, Presence::required), field("name", vlan.name),
                                field("ip", vlan.ip), field("igmp", vlan.igmp),
                                field("remove", vlan.remove)};
  TV_TRY(json::read_record(v, "Vlan", fields));
  return vlan;
}

// Each element is decoded through the Reader for Vlan, which calls parse_vlan.
Result<std::vector<Vlan>> parse_vlans(const Json& v) { return json::read<std::vector<Vlan>>(v); }

Result<Route> parse_route(const Json& v) {
  Route r;
  // Both route fields are required; their text is parsed as addresses only when rendering.
  const json::Field fields[] = {field("prefix", r.prefix, Presence::required),
                                field("nextHop", r.next_hop, Presence::required)};
  TV_TRY(json::read_record(v, "Route", fields));
  return r;
}

Result<std::vector<Route>> parse_routes(const Json& v) { return json::read<std::vector<Route>>(v); }

Result<Qos> parse_qos(const Json& v) {
  Qos q;
  const json::Field fields[] = {field("trust", q.trust), field("profile", q.profile),
                                field("dscpToQueue", q.dscp_to_queue)};
  TV_TRY(json::read_record(v, "Qos", fields));
  return q;
}

Result<PortMode> parse_port_mode(const Json& v) {
  // The index in kPortModeIds is cast to PortMode, so that array and the enum must keep the same
  // order.
  auto index = json::read_unit_variant(v, kPortModeIds);
  if (!index) return std::move(index).take_error();
  return static_cast<PortMode>(*index);
}

Result<PortSettings> parse_port_settings(const Json& v) {
  PortSettings s;
  // An absent tagged key reads as an empty list, the same as [], and the renderer takes an empty
  // list as "use the profile's".
  const json::Field fields[] = {
      field("mode", s.mode),         field("vlan", s.vlan),
      field("nativeVlan", s.native_vlan), field("tagged", s.tagged),
      field("qosTrust", s.qos_trust), field("description", s.description),
      field("shutdown", s.shutdown)};
  TV_TRY(json::read_record(v, "PortSettings", fields));
  return s;
}

Result<std::map<std::string, PortSettings>> parse_port_profiles(const Json& v) {
  return json::read<std::map<std::string, PortSettings>>(v);
}

// A row is an object only. Its own keys are read first and the missing range
// is reported before any setting beside them is looked at; the settings are
// then read from the same object (visiting in the same key order, the row's
// own keys skipped as unknown).
Result<PortAssignment> parse_port_assignment(const Json& v) {
  // The type check comes first, so a non-object is reported as a PortAssignment rather than as a
  // PortSettings.
  if (!v.is_object()) return json::invalid_type(v, "struct PortAssignment");
  PortAssignment row;
  const json::Field own[] = {field("range", row.range, Presence::required),
                             field("profile", row.profile)};
  TV_TRY(json::read_record(v, "PortAssignment", own));
  // The same object is read again as PortSettings, so settings keys sit flat beside range and
  // profile, as in {"range":"1-4","mode":"access","vlan":10}.
  auto settings = parse_port_settings(v);
  if (!settings) return std::move(settings).take_error();
  row.settings = std::move(settings).value();
  return row;
}

Result<std::vector<PortAssignment>> parse_port_assignments(const Json& v) {
  return json::read<std::vector<PortAssignment>>(v);
}

Result<DhcpPool> parse_dhcp_pool(const Json& v) {
  DhcpPool p;
  // Only name is required. An absent network reads as empty and fails only when a pool that is not
  // removed is rendered.
  const json::Field fields[] = {
      field("name", p.name, Presence::required), field("network", p.network),
      field("start", p.start),                   field("end", p.end),
      field("gateway", p.gateway),               field("dns", p.dns),
      field("domain", p.domain),                 field("leaseDays", p.lease_days),
      field("remove", p.remove)};
  TV_TRY(json::read_record(v, "DhcpPool", fields));
  return p;
}

Result<std::vector<DhcpPool>> parse_dhcp_pools(const Json& v) {
  return json::read<std::vector<DhcpPool>>(v);
}

Result<Dhcp> parse_dhcp(const Json& v) {
  Dhcp d;
  // Pools are read through the DhcpPool Reader, element by element.
  const json::Field fields[] = {field("server", d.server), field("pools", d.pools)};
  TV_TRY(json::read_record(v, "Dhcp", fields));
  return d;
}

Result<Access> parse_access(const Json& v) {
  Access a;
  const json::Field fields[] = {field("ssh", a.ssh), field("telnet", a.telnet),
                                field("http", a.http), field("https", a.https)};
  TV_TRY(json::read_record(v, "Access", fields));
  return a;
}

Result<NetConfig> parse_net_config(const Json& v) {
  NetConfig c;
  // Every top-level section is optional; an empty object decodes to a document that renders no
  // lines.
  const json::Field fields[] = {
      field("schema", c.schema),   field("device", c.device),
      field("global", c.global),   field("vlans", c.vlans),
      field("routes", c.routes),   field("qos", c.qos),
      field("portProfiles", c.port_profiles), field("ports", c.ports),
      field("dhcp", c.dhcp),       field("access", c.access)};
  TV_TRY(json::read_record(v, "NetConfig", fields));
  return c;
}

}  // namespace tv::config
