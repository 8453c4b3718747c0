#include "drivers/command_set.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "source_dir.hpp"

namespace tv::drivers {
namespace {

using config::Dialect;

TEST(CommandSet, RunningConfigAndPagingOffPerDialect) {
  for (std::size_t i = 0; i < config::kDialectIds.size(); ++i) {
    auto d = static_cast<Dialect>(i);
    const CommandSet& c = dialect_commands(d);
    SCOPED_TRACE(std::string(config::dialect_id(d)));
    EXPECT_EQ(c.running_config,
              d == Dialect::extreme_exos ? "show configuration" : "show running-config");
    EXPECT_EQ(c.pager_off_commands.size(), d == Dialect::ubiquiti_unifi ? 3u : 1u);
    EXPECT_EQ(c.igmp_per_vlan.has_value(), config::is_writable(d));
    EXPECT_EQ(c.multicast_groups.size(), config::is_writable(d) ? 2u : 1u);
    EXPECT_FALSE(c.interfaces.empty());
  }
  EXPECT_EQ(dialect_commands(Dialect::ubiquiti_unifi).pager_off_commands,
            (std::vector<std::string_view>{"cli", "enable", "terminal length 0"}));
  EXPECT_EQ(dialect_commands(Dialect::cisco_sg300).pager_off_commands,
            (std::vector<std::string_view>{"terminal datadump"}));
  EXPECT_EQ(*dialect_commands(Dialect::cisco_cbs).igmp_per_vlan,
            "show ip igmp snooping interface {}");
  EXPECT_EQ(dialect_commands(Dialect::extreme_voss).interfaces,
            "show interfaces gigabitEthernet name");
  EXPECT_EQ(running_config_timeout.count(), 120000);
  EXPECT_EQ(show_timeout.count(), 60000);
}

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
  for (const auto& c : cases) EXPECT_EQ(parse_port_names(c.listing), c.names) << c.listing;
}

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
