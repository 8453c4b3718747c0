/*
 * Renders whole documents and compares every line and warning exactly. The studio document uses
 * every section and is checked against each writable dialect; the sg300 flag changes the routing
 * lines, the port prefix, queue numbers and warnings. The teardown document, written mostly as
 * positional arrays, checks removals and switching features off. The last test shows that one
 * error discards everything else.
 */
#include "config/render_support.hpp"

namespace tv::config {
namespace {

using testing::Lines;
using testing::render;

// A studio switch as the Write tab exports it: every section in use.
const char* const kStudio = R"({
  "schema": "network-tool/config@1",
  "device": {"hostname": "stage-sw1", "vendor": "Cisco", "model": "CBS350-24P", "os": "cisco-cbs"},
  "global": {"ipRouting": true, "greenEthernet": false, "smartport": false, "igmpSnooping": true,
             "jumboFrames": true, "defaultGateway": "10.10.1.254", "saveToStartup": true},
  "vlans": [
    {"id": 1, "ip": "10.10.1.2/24"},
    {"id": 20, "name": "Dante Primary", "ip": "10.10.20.1/24",
     "igmp": {"snooping": true, "querier": true, "immediateLeave": true}},
    {"id": 21, "name": "Dante-Secondary", "igmp": {"snooping": true, "querier": true, "querierAddress": "10.10.21.1"}},
    {"id": 30, "name": "Video", "ip": "10.10.30.1/24", "igmp": {"snooping": true, "querier": false}},
    {"id": 99, "remove": true}
  ],
  "routes": [
    {"prefix": "0.0.0.0/0", "nextHop": "10.10.1.254"},
    {"prefix": "192.168.50.0/24", "nextHop": "10.10.1.253"}
  ],
  "qos": {"trust": "dscp", "profile": "av", "dscpToQueue": {"46": 4, "34": 3, "8": 1}},
  "portProfiles": {
    "dante": {"mode": "access", "vlan": 20, "qosTrust": true, "description": "Dante device"},
    "uplink": {"mode": "trunk", "nativeVlan": 1, "tagged": [20, 21, 30], "description": "Uplink"}
  },
  "ports": [
    {"range": "1-8", "profile": "dante"},
    {"range": "9", "profile": "dante", "vlan": 21, "description": "Stage box B"},
    {"range": "10-12, 14", "mode": "access", "vlan": 30},
    {"range": "23-24", "profile": "uplink", "shutdown": false},
    {"range": "13"}
  ],
  "dhcp": {"server": true, "pools": [
    {"name": "dante", "network": "10.10.20.0/24", "start": "10.10.20.100", "end": "10.10.20.200",
     "gateway": "10.10.20.1", "dns": ["10.10.1.254"], "domain": "av.local", "leaseDays": 1},
    {"name": "guests", "network": "10.10.40.0/24"},
    {"name": "legacy", "remove": true}
  ]},
  "access": {"ssh": true, "telnet": false, "http": false, "https": true}
})";

// Builds the expected output for the studio document. sg300 replaces ip routing with a comment
// line telling the operator to change the system mode, and changes the port prefix and queue
// numbers.
Lines studio_lines(bool sg300) {
  Lines l = {"hostname stage-sw1"};
  if (sg300)
    l.push_back("! SG300: run `set system mode router` from the terminal; the switch reboots to change modes");
  else
    l.push_back("ip routing");
  // Bare port numbers in the document take this prefix.
  const std::string gi = sg300 ? "gi1/1/" : "gi1/0/";
  // VLAN 1 has an address but is not created in the vlan database, 20 and 21 merge into 20-21, and
  // 99 is removed. A name containing a space is quoted. Outside sg300, queues 4 and 3 become 8 and
  // 7 while queue 1 stays 1. Mappings follow key byte order: 34, 46, 8. Port 13 has no settings,
  // so it yields no lines.
  const Lines rest = {
      "no green-ethernet energy-detect", "no green-ethernet short-reach", "no eee enable",
      "macro auto disabled",
      "bridge multicast filtering", "ip igmp snooping",
      "port jumbo-frame",
      "ip igmp snooping querier",
      "vlan database", "vlan 20-21,30", "no vlan 99", "exit",
      "interface vlan 1", "ip address 10.10.1.2 255.255.255.0", "exit",
      "interface vlan 20", "name \"Dante Primary\"", "ip address 10.10.20.1 255.255.255.0", "exit",
      "ip igmp snooping vlan 20", "ip igmp snooping vlan 20 querier", "ip igmp snooping vlan 20 immediate-leave",
      "interface vlan 21", "name Dante-Secondary", "exit",
      "ip igmp snooping vlan 21", "ip igmp snooping vlan 21 querier",
      "ip igmp snooping vlan 21 querier address 10.10.21.1",
      "interface vlan 30", "name Video", "ip address 10.10.30.1 255.255.255.0", "exit",
      "ip igmp snooping vlan 30", "no ip igmp snooping vlan 30 querier",
      "ip default-gateway 10.10.1.254",
      "ip route 192.168.50.0 255.255.255.0 10.10.1.253",
      "ip dhcp pool network dante", "address low 10.10.20.100 high 10.10.20.200 255.255.255.0",
      "default-router 10.10.20.1", "dns-server 10.10.1.254", "domain-name av.local", "lease 1", "exit",
      "ip dhcp pool network guests", "address 10.10.40.0 255.255.255.0", "exit",
      "no ip dhcp pool network legacy",
      "ip dhcp server",
      "qos basic", "qos trust dscp",
      sg300 ? "qos map dscp-queue 34 to 3" : "qos map dscp-queue 34 to 7",
      sg300 ? "qos map dscp-queue 46 to 4" : "qos map dscp-queue 46 to 8",
      sg300 ? "qos map dscp-queue 8 to 1" : "qos map dscp-queue 8 to 1",
      "interface range " + gi + "1-8", "description \"Dante device\"", "switchport mode access",
      "switchport access vlan 20", "qos trust", "exit",
      "interface " + gi + "9", "description \"Stage box B\"", "switchport mode access", "switchport access vlan 21",
      "qos trust", "exit",
      "interface range " + gi + "10-12," + gi + "14", "switchport mode access", "switchport access vlan 30", "exit",
      "interface range " + gi + "23-24", "description Uplink", "switchport mode trunk",
      "switchport trunk native vlan 1", "switchport trunk allowed vlan add 20-21,30", "no shutdown", "exit",
      "ip ssh server", "ip ssh password-auth", "no ip telnet server", "no ip http server", "ip http secure-server",
  };
  l.insert(l.end(), rest.begin(), rest.end());
  return l;
}

Lines studio_warnings(bool sg300) {
  Lines w;
  if (sg300)
    w.push_back("SG300 switches change routing with `set system mode router`, which reboots the switch and resets "
                "parts of the config. It is not sent automatically; run it from the terminal first.");
  w.push_back("Jumbo frames turn on after the switch reboots. Save to startup config, then reboot it when convenient.");
  if (sg300)
    w.push_back("SG300 switches only run a DHCP server in router mode (`set system mode router`). If the switch "
                "rejects `ip dhcp server`, change modes from the terminal first.");
  w.push_back("No VLAN on this form has an IP address in the subnet of DHCP pool guests (10.10.40.0/24). The switch "
              "only hands out addresses on a VLAN it has an address in, so make sure it already has one.");
  return w;
}

TEST(Golden, StudioSwitchForEachWriteSyntax) {
  struct Case {
    Dialect dialect;
    bool sg300;
  };
  // These are the three dialects at positions 0 to 2.
  for (const auto& c : {Case{Dialect::cisco_cbs, false}, Case{Dialect::cisco_cbs_lite, false},
                        Case{Dialect::cisco_sg300, true}}) {
    auto r = render(kStudio, c.dialect);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->lines, studio_lines(c.sg300)) << dialect_id(c.dialect);
    EXPECT_EQ(r->warnings, studio_warnings(c.sg300)) << dialect_id(c.dialect);
  }
}

// Taking a switch back: removals, everything off, arrays in field order.
const char* const kTeardown = R"({
  "global": {"ipRouting": false, "igmpSnooping": false, "jumboFrames": false},
  "vlans": [[40, null, "", null, false], [30, null, null, null, true], [20, null, null, null, true]],
  "portProfiles": {"off": [null, null, null, [], false, null, true]},
  "ports": [{"range": "gi1/0/1-24", "profile": "off", "description": ""}],
  "dhcp": {"server": false, "pools": [["dante", "", null, null, null, [], null, null, true]]},
  "access": {"ssh": false, "telnet": false, "http": false, "https": false}
})";

TEST(Golden, TeardownForCbsAndSg300) {
  // Both dialects share this tail because the port row names gi1/0/1-24 in full, which is kept as
  // written. VLAN 40's empty ip gives no ip address. The off profile gives no qos trust and
  // shutdown, and the row's empty description adds no line.
  const Lines tail = {
      "vlan database", "vlan 40", "no vlan 30", "no vlan 20", "exit",
      "interface vlan 40", "no ip address", "exit",
      "no ip dhcp pool network dante", "no ip dhcp server",
      "interface range gi1/0/1-24", "no qos trust", "shutdown", "exit",
      "no ip ssh server", "no ip telnet server", "no ip http server", "no ip http secure-server"};
  const std::string jumbo =
      "Jumbo frames turn off after the switch reboots. Save to startup config, then reboot it when convenient.";
  const std::string all_off =
      "This turns off every remote way in. Only the console port will reach the switch afterwards.";

  auto cbs = render(kTeardown, Dialect::cisco_cbs);
  ASSERT_TRUE(cbs.ok()) << cbs.error();
  Lines want = {"no ip routing", "no ip igmp snooping", "no port jumbo-frame"};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(cbs->lines, want);
  EXPECT_EQ(cbs->warnings, (Lines{jumbo, all_off}));

  // sg300 has no routing line: it emits a comment and a warning about changing to switch mode.
  auto sg = render(kTeardown, Dialect::cisco_sg300);
  ASSERT_TRUE(sg.ok()) << sg.error();
  want = {"! SG300: run `set system mode switch` from the terminal; the switch reboots to change modes",
          "no ip igmp snooping", "no port jumbo-frame"};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(sg->lines, want);
  EXPECT_EQ(sg->warnings,
            (Lines{"SG300 switches change routing with `set system mode switch`, which reboots the switch and "
                   "resets parts of the config. It is not sent automatically; run it from the terminal first.",
                   jumbo, all_off}));
}

// Every other section is valid, yet the bad port row leaves render with only an error, and no
// lines or warnings come back.
TEST(Golden, AnErrorDropsEverythingGathered) {
  auto r = render(R"({"device": {"hostname": "sw"}, "global": {"jumboFrames": true},
                      "access": {"ssh": true}, "ports": [{"range": "1", "profile": "none"}]})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Ports 1: unknown port profile \"none\"");
}

}  // namespace
}  // namespace tv::config
