// The example document that the help points to renders cleanly.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "config/render_support.hpp"
#include "source_dir.hpp"

namespace tv::config {
namespace {

// Reads the example document from the source tree and renders it with the cisco_cbs dialect. No
// warnings are allowed, and a few lines are spot-checked instead of the whole output.
TEST(ExampleDocument, RendersWithoutErrorsOrWarnings) {
  std::ifstream in(tv::testing::source_dir() + "/docs/config-example.json");
  ASSERT_TRUE(in) << "docs/config-example.json is missing";
  std::stringstream text;
  text << in.rdbuf();
  auto r = testing::render(text.str(), Dialect::cisco_cbs);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->warnings, testing::Lines{});
  auto has = [&](const std::string& line) {
    return std::find(r->lines.begin(), r->lines.end(), line) != r->lines.end();
  };
  // These lines touch hostname, IGMP, DHCP, QoS, port ranges, the default gateway and access.
  for (const char* line : {"hostname foh-rack-sw1", "ip igmp snooping vlan 10 querier",
                           "ip dhcp pool network Control", "qos map dscp-queue 56 to 8",
                           "interface range gi1/0/1-12", "interface range te1/0/1-2",
                           "ip default-gateway 10.10.99.1", "no ip telnet server"})
    EXPECT_TRUE(has(line)) << line;
}

}  // namespace
}  // namespace tv::config
