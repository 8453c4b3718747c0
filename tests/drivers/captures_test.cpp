// Whole outputs captured on real switches, compared with the records that
// the capture's own project extracted from them wherever the fields mean
// the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "drivers/command_set.hpp"
#include "drivers/parse_arp.hpp"
#include "drivers/parse_mac.hpp"
#include "drivers/parse_port_config.hpp"
#include "drivers/parse_querier.hpp"
#include "drivers/tokens.hpp"
#include "source_dir.hpp"

namespace tv::drivers {
namespace {

// The fixture root is built from the source directory, so the tests find their captures whatever
// the working directory is.
std::filesystem::path captures() {
  return std::filesystem::path(tv::testing::source_dir()) / "tests/fixtures/captures";
}

// Reads the whole file in binary mode, so the CRLF line ends in the captures reach the parsers as
// they were stored. A file that cannot be opened is reported but does not stop the test, so the
// caller's own comparisons then fail on the short text.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  EXPECT_TRUE(in) << p;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using Record = std::map<std::string, std::string>;

// The records of an ntc-templates `.yml`: a list of flat maps of quoted strings.
std::vector<Record> records(const std::filesystem::path& p) {
  // Only the two indentations of a record are read: `  - key: value` opens a new record and `
  // key: value` adds to the last one. Every other line, such as a document header, is skipped.
  std::vector<Record> out;
  const std::string text = slurp(p);
  for (auto line : split_lines(text)) {
    auto t = std::string(line);
    bool starts = t.starts_with("  - ");
    if (!starts && !t.starts_with("    ")) continue;
    if (starts) out.emplace_back();
    // Both prefixes are four characters long, so cutting four characters leaves `key: value` in
    // either case.
    auto body = t.substr(4);
    auto colon = body.find(':');
    // Lines with no colon, and keys that come before the first `  - `, are dropped.
    if (colon == std::string::npos || out.empty()) continue;
    auto value = body.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // The key ends at the first colon, so a quoted value that holds colons survives whole. `
    // mac_address: "0011.2233.4455"` gives the key `mac_address` and the value `0011.2233.4455`
    // once its surrounding quotes are cut.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    out.back()[body.substr(0, colon)] = value;
  }
  return out;
}

// The expected MAC goes through the same `normalize_mac` as the parser's output. A value it cannot
// read becomes `?` followed by the raw text, so the mismatch shows what the template held.
std::string mac_of(const std::string& written) { return normalize_mac(written).value_or("?" + written); }

// The `.yml` key names differ per template family, so each case names the keys that hold the MAC,
// the port and the VLAN.
struct MacCase {
  const char* file;
  const char* mac_key;
  const char* port_key;
  const char* vlan_key;
};

TEST(Captures, MacTablesOfFiveFamilies) {
  const MacCase cases[] = {
      {"ntc-templates/cisco_s300/show_mac_address-table/cisco_s300_show_mac_address-table", "destination_address",
       "destination_port", "vlan_id"},
      {"ntc-templates/aruba_aoscx/show_mac-address-table/show_mac-address-table", "mac_address", "port", "vlan_id"},
      {"ntc-templates/broadcom_icos/show_mac-addr-table/broadcom_show_mac-addr-table", "mac_address", "interface",
       "vlan_id"},
      {"ntc-templates/extreme_exos/show_fdb/extreme_exos_show_fdb", "mac_address", "interface", "vlan_id"},
      {"ntc-templates/hp_procurve/show_mac-address/hp_procurve_show_mac-address", "mac_address", "port", "vlan_id"},
  };
  for (const auto& c : cases) {
    auto base = captures() / c.file;
    // The `.raw` output and its `.yml` records share one base path.
    auto got = parse_mac_table(slurp(base.string() + ".raw"));
    auto want = records(base.string() + ".yml");
    // The counts must match before the per-index comparison, so the parser must also keep the
    // entries in the template's order.
    ASSERT_EQ(got.size(), want.size()) << c.file;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto& w = want[i];
      EXPECT_EQ(got[i].mac, mac_of(w.at(c.mac_key))) << c.file << " #" << i;
      // The VLAN is the `.yml` string read as an unsigned 16-bit value, the same type the parser
      // stores.
      EXPECT_EQ(got[i].vlan, read_unsigned<std::uint16_t>(w.at(c.vlan_key))) << c.file << " #" << i;
      std::string port = w.at(c.port_key);
      // EXOS lists several ports as "1:3, 1:45"; our rule takes one port
      // token, and "1:3," (trailing comma) names no interface, so 1:45.
      if (auto comma = port.find(", "); comma != std::string::npos) port = port.substr(comma + 2);
      EXPECT_EQ(got[i].port, port) << c.file << " #" << i;
    }
  }
}

// The kind word differs per family. In the Cisco capture the first row's kind is `self` and the
// last is `dynamic`; in the ICOS one they are `management` and `learned`.
TEST(Captures, MacTableKinds) {
  auto cisco = parse_mac_table(
      slurp(captures() / "ntc-templates/cisco_s300/show_mac_address-table/cisco_s300_show_mac_address-table.raw"));
  EXPECT_EQ(cisco.front().kind, "self");
  EXPECT_EQ(cisco.back().kind, "dynamic");
  auto icos = parse_mac_table(
      slurp(captures() / "ntc-templates/broadcom_icos/show_mac-addr-table/broadcom_show_mac-addr-table.raw"));
  EXPECT_EQ(icos.front().kind, "management");
  EXPECT_EQ(icos.back().kind, "learned");
}

// The ARP templates name the IP and port fields differently per family.
struct ArpCase {
  const char* file;
  const char* ip_key;
  const char* port_key;  // nullptr: compared separately
};

TEST(Captures, ArpTables) {
  const ArpCase cases[] = {
      {"ntc-templates/aruba_aoscx/show_arp_all-vrfs/show_arp_all-vrfs", "ip_address", "port_id"},
      {"ntc-templates/ubiquiti_edgeswitch/show_arp/ubiquiti_edgeswitch_show_arp", "ip_address", "interface"},
      {"ntc-templates/linux/arp_-a/linux_arp_a", "ip_address", "interface"},
      {"ntc-templates/hp_procurve/show_arp/hp_procurve_show_arp", "ip_address", nullptr},
      {"ntc-templates/extreme_exos/show_iparp/extreme_exos_show_iparp", "destination", nullptr},
  };
  for (const auto& c : cases) {
    auto base = captures() / c.file;
    auto got = parse_arp_table(slurp(base.string() + ".raw"));
    std::vector<Record> want;
    for (auto& r : records(base.string() + ".yml")) {
      // Incomplete entries (no MAC) and the zero MAC are no entries for us.
      auto mac = normalize_mac(r.at("mac_address"));
      // Filtering keeps the `.yml` order, so index `i` of `want` still lines up with index `i` of
      // the parsed entries.
      if (mac && *mac != "00:00:00:00:00:00") want.push_back(r);
    }
    ASSERT_EQ(got.size(), want.size()) << c.file;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // The IP is compared as the exact printed string, with no normalisation.
      EXPECT_EQ(got[i].ip, want[i].at(c.ip_key)) << c.file << " #" << i;
      EXPECT_EQ(got[i].mac, mac_of(want[i].at("mac_address"))) << c.file << " #" << i;
      // Only the families whose port field means the same as our interface are compared here; the
      // other two are checked below.
      if (c.port_key) {
        EXPECT_EQ(got[i].interface, want[i].at(c.port_key)) << c.file << " #" << i;
      }
    }
  }
  // ProCurve prints bare port numbers: without a letter, '/' or ':' they
  // are no interface for us.
  auto hp = parse_arp_table(slurp(captures() / "ntc-templates/hp_procurve/show_arp/hp_procurve_show_arp.raw"));
  for (const auto& e : hp) EXPECT_EQ(e.interface, "");
  // EXOS's VID column is a bare number with no "vlan" word before it, so
  // the VLAN stays unknown; 1:25 is the port of the first entry.
  auto exos = parse_arp_table(slurp(captures() / "ntc-templates/extreme_exos/show_iparp/extreme_exos_show_iparp.raw"));
  // Two entries parse, but only the first one's port is read.
  ASSERT_EQ(exos.size(), 2u);
  // The `{}` field is the VLAN, left unknown; the fields run IP, MAC, VLAN, interface.
  EXPECT_EQ(exos[0], (ArpEntry{"10.128.32.4", "00:d0:59:17:74:83", {}, "1:25"}));
  EXPECT_EQ(exos[1].interface, "");
}

TEST(Captures, Cbs350ArpTable) {
  auto got = parse_arp_table(slurp(captures() / "napalm-s350/test_get_arp_table/CBS350-24P-4G/show_arp.txt"));
  // napalm expands gi19 to GigabitEthernet19; we keep the name as printed.
  ASSERT_EQ(got.size(), 1u);
  // Here the VLAN, 11, is read from the output itself.
  EXPECT_EQ(got[0], (ArpEntry{"10.7.3.5", "00:2d:b9:58:4e:1d", 11, "gi19"}));
}

// The expected ids are the template's `vlan_id` values, in the order they appear.
TEST(Captures, VlanListing) {
  auto base = captures() / "ntc-templates/cisco_s300/show_vlan/cisco_s300_show_vlan_1";
  std::vector<std::uint16_t> want;
  // Dereferenced directly: every record in this fixture must hold a readable VLAN number.
  for (auto& r : records(base.string() + ".yml")) want.push_back(*read_unsigned<std::uint16_t>(r.at("vlan_id")));
  EXPECT_EQ(parse_vlan_ids(slurp(base.string() + ".raw")), want);
}

TEST(Captures, Cbs350RunningConfig) {
  // An empty listing filters nothing, so every port heading in the config counts.
  auto r = parse_port_config(
      {}, slurp(captures() / "napalm-s350/test_get_config/CBS350-24P-4G/show_running_config.txt"));
  // interface vlan 1, 11 and 90 are no ports; GigabitEthernet1 to 24 are.
  ASSERT_EQ(r.ports.size(), 24u);
  for (int i = 1; i <= 24; ++i) {
    const auto& p = r.ports[i - 1];
    EXPECT_EQ(p.name, "gi" + std::to_string(i));
    // `gi1`–`gi18` sit in VLAN 90 and `gi19`–`gi24` in VLAN 11.
    EXPECT_EQ(p.vlan, i <= 18 ? 90 : 11) << p.name;
    EXPECT_EQ(p.mode, "access") << p.name;
    EXPECT_TRUE(p.tagged.empty() && !p.native_vlan && !p.shutdown) << p.name;
  }
  // The VLAN names come from the same running config text.
  EXPECT_EQ(r.vlan_names, (std::map<std::uint16_t, std::string>{{11, "LAN-Madeta"}, {90, "LAN-Internet"}}));
}

TEST(Captures, Sg300RunningConfigWithAListing) {
  auto names = parse_port_names(
      slurp(captures() / "ntc-templates/cisco_s300/show_interfaces_status/cisco_s300_show_interfaces_status.raw"));
  ASSERT_EQ(names.size(), 28u);
  EXPECT_EQ(names.front(), "gi1");
  auto config = slurp(captures() / "napalm-s350/test_get_config/SG300-10/show_running_config.txt");
  // The listing from an S300 status capture filters the SG300 config. Of the 28 listed ports, the
  // config has settings only for `gi1`, `gi2` and `gi5`, and none of them sets a mode.
  auto r = parse_port_config(names, config);
  ASSERT_EQ(r.ports.size(), 3u);
  const char* want[][2] = {{"gi1", "test1"}, {"gi2", "test2"}, {"gi5", "test5"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.ports[i].name, want[i][0]);
    EXPECT_EQ(r.ports[i].description, want[i][1]);
    EXPECT_EQ(r.ports[i].mode, std::nullopt);
  }
  EXPECT_TRUE(r.vlan_names.empty());
  // A listing that names only gi2 keeps only gi2.
  auto only = parse_port_config({"gi2"}, config);
  ASSERT_EQ(only.ports.size(), 1u);
  EXPECT_EQ(only.ports[0].name, "gi2");
}

}  // namespace
}  // namespace tv::drivers
