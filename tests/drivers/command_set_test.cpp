/*
 * Checks the per-dialect command table and the port-name listing parser. Each dialect id is turned
 * into a `Dialect` by `config::dialect_from_name`, and the `CommandSet` that `dialect_commands`
 * returns is compared field by field with a row of expected strings: pager-off commands, the show
 * commands for running config, MAC, ARP, multicast groups, interfaces and IGMP querier, and an
 * optional per-VLAN template whose `{}` stands for a VLAN id. `parse_port_names` is then run on
 * small synthetic listings and on a captured Cisco listing.
 */
#include "drivers/command_set.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "source_dir.hpp"

namespace tv::drivers {
namespace {

using config::Dialect;

TEST(CommandSet, RunningConfigAndPagingOffPerDialect) {
  using List = std::vector<std::string_view>;
  // One expected `CommandSet` per dialect, in the same field order; `igmp_per_vlan` is
  // `std::nullopt` for the dialects whose querier is read with a single command.
  struct Row {
    const char* id;
    List pager_off;
    const char* running_config;
    const char* mac_table;
    const char* arp_table;
    List multicast_groups;
    const char* interfaces;
    const char* igmp_querier;
    std::optional<std::string_view> igmp_per_vlan;
  };
  // The three Cisco dialects share both group commands; the list order matters because the reads
  // try them in this order.
  const List cisco_groups = {"show ip igmp snooping groups", "show bridge multicast address-table"};
  const Row rows[] = {
      {"cisco-cbs", {"terminal datadump"}, "show running-config", "show mac address-table", "show arp",
       cisco_groups, "show interfaces status", "show ip igmp snooping querier",
       "show ip igmp snooping interface {}"},
      {"cisco-cbs-lite", {"terminal datadump"}, "show running-config", "show mac address-table",
       "show arp", cisco_groups, "show interfaces status", "show ip igmp snooping querier",
       "show ip igmp snooping interface {}"},
      {"cisco-sg300", {"terminal datadump"}, "show running-config", "show mac address-table",
       "show arp", cisco_groups, "show interfaces status", "show ip igmp snooping querier",
       "show ip igmp snooping interface {}"},
      {"aruba-aos-s", {"no page"}, "show running-config", "show mac-address", "show arp",
       {"show ip igmp groups"}, "show interfaces brief", "show ip igmp", std::nullopt},
      {"aruba-aos-cx", {"no page"}, "show running-config", "show mac-address-table", "show arp",
       {"show ip igmp snooping groups"}, "show interface brief", "show ip igmp snooping", std::nullopt},
      {"netgear-fastpath", {"terminal length 0"}, "show running-config", "show mac-addr-table",
       "show arp", {"show mac-address-table igmpsnooping"}, "show interfaces status all",
       "show igmpsnooping querier vlan detail", std::nullopt},
      {"extreme-exos", {"disable clipaging"}, "show configuration", "show fdb", "show iparp",
       {"show igmp group"}, "show ports no-refresh", "show igmp snooping detail", std::nullopt},
      {"extreme-voss", {"terminal more disable"}, "show running-config",
       "show vlan mac-address-entry", "show ip arp", {"show ip igmp group"},
       "show interfaces gigabitEthernet name", "show ip igmp interface", std::nullopt},
      {"ubiquiti-edgeswitch", {"terminal length 0"}, "show running-config", "show mac-addr-table",
       "show arp", {"show mac-address-table igmpsnooping"}, "show interfaces status all",
       "show igmpsnooping querier vlan detail", std::nullopt},
      {"ubiquiti-unifi", {"cli", "enable", "terminal length 0"}, "show running-config",
       "show mac-addr-table", "show arp", {"show mac-address-table igmpsnooping"},
       "show interfaces status all", "show igmpsnooping querier vlan detail", std::nullopt},
  };
  for (const auto& row : rows) {
    // Tags every failure inside this iteration with the dialect id, so a mismatch names its row.
    SCOPED_TRACE(row.id);
    auto d = config::dialect_from_name(row.id);
    // `dialect_from_name` returns a result that carries an error message; an unknown id stops the
    // whole test here instead of reading a table entry that does not exist.
    ASSERT_TRUE(d) << d.error();
    // Held by const reference: the table entry is compared in place.
    const CommandSet& c = dialect_commands(*d);
    EXPECT_EQ(c.pager_off_commands, row.pager_off);
    EXPECT_EQ(c.running_config, row.running_config);
    EXPECT_EQ(c.mac_table, row.mac_table);
    EXPECT_EQ(c.arp_table, row.arp_table);
    EXPECT_EQ(c.multicast_groups, row.multicast_groups);
    EXPECT_EQ(c.interfaces, row.interfaces);
    EXPECT_EQ(c.igmp_querier, row.igmp_querier);
    EXPECT_EQ(c.igmp_per_vlan, row.igmp_per_vlan);
  }
  // These spot checks go through the enum directly, so the name lookup and the enum values are
  // seen to reach the same entries.
  EXPECT_EQ(dialect_commands(Dialect::ubiquiti_unifi).pager_off_commands,
            (std::vector<std::string_view>{"cli", "enable", "terminal length 0"}));
  EXPECT_EQ(dialect_commands(Dialect::cisco_sg300).pager_off_commands,
            (std::vector<std::string_view>{"terminal datadump"}));
  EXPECT_EQ(*dialect_commands(Dialect::cisco_cbs).igmp_per_vlan,
            "show ip igmp snooping interface {}");
  EXPECT_EQ(dialect_commands(Dialect::extreme_voss).interfaces,
            "show interfaces gigabitEthernet name");
  // Both timeouts are counted in milliseconds: 120 s for the running config and 60 s for every
  // other show command, the values the reads tests expect on each command they send.
  EXPECT_EQ(running_config_timeout.count(), 120000);
  EXPECT_EQ(show_timeout.count(), 60000);
}

// Each case gives a listing and the names expected from it in order. The first drops the header
// row, `Po1`, `Ch` and the repeated `gi1/0/1`. The second shows CRLF lines, upper case folded to
// lower (`GI1/0/3`, `A1`), and `Trk1`, `lag1`, a bare `7` and the dashed line dropped. Empty or
// blank input gives no names, a leading no-break space is trimmed, `vlan` rows are dropped, `1-8`
// is dropped while `1:5` is kept, and a comma-joined token stays one name.
TEST(ParsePortNames, Table) {
  struct Case {
    std::string listing;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"Port  Type\ngi1/0/1 1G\ngi1/0/2 1G\nPo1 x\nCh y\ngi1/0/1 again\n", {"gi1/0/1", "gi1/0/2"}},
      {"GI1/0/3 up\r\n1/1/7 up\r\nA1 x\r\nTrk1 x\r\nlag1 x\r\n7 x\r\n------ --\r\n",
       {"gi1/0/3", "1/1/7", "a1"}},
      {"port1 up\n", {}},
      {"", {}},
      {"\n   \n\t\n", {}},
      {"  \xc2\xa0gi5  Full\nvlan1 x\nVLAN2 x", {"gi5"}},
      {"1-8 x\n1:5 y", {"1:5"}},
      {"te1/0/1,te1/0/2 combo", {"te1/0/1,te1/0/2"}},
  };
  // The listing is printed with a failure, so the failing case can be seen.
  for (const auto& c : cases) EXPECT_EQ(parse_port_names(c.listing), c.names) << c.listing;
}

// The same captured listing the captures tests use, read directly here: 28 ports, `gi1` through
// `gi28` in printed order.
TEST(ParsePortNames, CapturedCiscoListing) {
  std::ifstream in(tv::testing::source_dir() +
                   "/tests/fixtures/captures/ntc-templates/cisco_s300/show_interfaces_status/"
                   "cisco_s300_show_interfaces_status.raw");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  auto names = parse_port_names(text.str());
  ASSERT_EQ(names.size(), 28u);
  EXPECT_EQ(names.front(), "gi1");
  EXPECT_EQ(names.back(), "gi28");
}

}  // namespace
}  // namespace tv::drivers
