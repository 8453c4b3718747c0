/*
 * Tests render section by section through tables. expect_renders cases give a name, a document and
 * expected lines, then optionally warnings and a dialect. expect_fails cases give a name, a
 * document and the exact error. Without a dialect, ports come out as gi1/0/; with sg300 they come
 * out as gi1/1/. The cases show how blank texts, defaults, key order and range checks turn into
 * device lines.
 */
#include "config/render_support.hpp"

namespace tv::config {
namespace {

using testing::expect_fails;
using testing::expect_renders;

constexpr auto sg300 = Dialect::cisco_sg300;

// Expected whenever the sg300 dialect has the DHCP server on.
const char* const kSg300Dhcp =
    "SG300 switches only run a DHCP server in router mode (`set system mode router`). If the switch rejects "
    "`ip dhcp server`, change modes from the terminal first.";

// Callers list pools as name (network), separated by comma and space, in pool order, with the
// network trimmed.
std::string uncovered(const std::string& pools) {
  return "No VLAN on this form has an IP address in the subnet of DHCP pool " + pools +
         ". The switch only hands out addresses on a VLAN it has an address in, so make sure it already has one.";
}

TEST(RenderDhcp, ServerAndPools) {
  expect_renders({
      {"server only", R"({"dhcp": {"server": true}})", {"ip dhcp server"}},
      {"server only sg300", R"({"dhcp": {"server": true}})", {"ip dhcp server"}, {kSg300Dhcp}, sg300},
      {"server off", R"({"dhcp": {"server": false, "pools": [{"name": "p", "network": "10.9.0.0/16"}]}})",
       {"ip dhcp pool network p", "address 10.9.0.0 255.255.0.0", "exit", "no ip dhcp server"}},
      {"whole subnet, host bits cleared",
       R"({"vlans": [{"id": 20, "ip": "10.10.20.1/24"}],
           "dhcp": {"pools": [{"name": " av ", "network": " 10.10.20.7/24 "}]}})",
       {"vlan database", "vlan 20", "exit", "interface vlan 20", "ip address 10.10.20.1 255.255.255.0", "exit",
        "ip dhcp pool network av", "address 10.10.20.0 255.255.255.0", "exit"}},
      {"every pool setting",
       R"({"vlans": [{"id": 20, "ip": "10.10.20.1/24"}],
           "dhcp": {"server": true, "pools": [{"name": "av", "network": "10.10.20.0/24", "start": "10.10.20.9",
             "end": "10.10.20.10", "gateway": " 10.10.20.1 ", "dns": ["8.8.8.8", "  ", " 1.1.1.1"],
             "domain": " av.local ", "leaseDays": 7}]}})",
       {"vlan database", "vlan 20", "exit", "interface vlan 20", "ip address 10.10.20.1 255.255.255.0", "exit",
        "ip dhcp pool network av", "address low 10.10.20.9 high 10.10.20.10 255.255.255.0",
        "default-router 10.10.20.1", "dns-server 8.8.8.8 1.1.1.1", "domain-name av.local", "lease 7", "exit",
        "ip dhcp server"}},
      {"equal start and end, lease 0", R"({"vlans": [{"id": 20, "ip": "10.10.20.1/24"}],
           "dhcp": {"pools": [{"name": "p", "network": "10.10.20.0/24", "start": "10.10.20.100",
             "end": "10.10.20.100", "leaseDays": 0, "dns": [""], "domain": " ", "gateway": ""}]}})",
       {"vlan database", "vlan 20", "exit", "interface vlan 20", "ip address 10.10.20.1 255.255.255.0", "exit",
        "ip dhcp pool network p", "address low 10.10.20.100 high 10.10.20.100 255.255.255.0", "lease 0", "exit"}},
      {"removed pool only names itself", R"({"dhcp": {"pools": [{"name": "old", "remove": true, "network": "junk",
                                                 "start": "x"}]}})",
       {"no ip dhcp pool network old"}},
      {"uncovered pools named together",
       R"({"vlans": [{"id": 30, "ip": "10.30.0.1/16", "remove": true}, {"id": 40, "ip": "10.40.0.1/24"}],
           "dhcp": {"pools": [{"name": "a", "network": " 10.10.20.0/24 "}, {"name": "b", "network": "10.30.0.0/16"},
                              {"name": "c", "network": "10.40.0.0/16"}]}})",
       {"vlan database", "vlan 40", "no vlan 30", "exit", "interface vlan 40", "ip address 10.40.0.1 255.255.255.0",
        "exit", "ip dhcp pool network a", "address 10.10.20.0 255.255.255.0", "exit", "ip dhcp pool network b",
        "address 10.30.0.0 255.255.0.0", "exit", "ip dhcp pool network c", "address 10.40.0.0 255.255.0.0", "exit"},
       {uncovered("a (10.10.20.0/24), b (10.30.0.0/16)")}},
      {"uncovered with the server on sg300",
       R"({"dhcp": {"server": true, "pools": [{"name": "a", "network": "10.1.0.0/16"}]}})",
       {"ip dhcp pool network a", "address 10.1.0.0 255.255.0.0", "exit", "ip dhcp server"},
       {kSg300Dhcp, uncovered("a (10.1.0.0/16)")}, sg300},
  });
  expect_fails({
      {"no name", R"({"dhcp": {"pools": [{"name": "  "}]}})", "A DHCP pool has no name."},
      {"two words", R"({"dhcp": {"pools": [{"name": " a b "}]}})",
       "DHCP pool name \"a b\" must be one word of up to 32 characters."},
      {"33 bytes", R"({"dhcp": {"pools": [{"name": "abcdefghijklmnopqrstuvwxyz0123456", "remove": true}]}})",
       "DHCP pool name \"abcdefghijklmnopqrstuvwxyz0123456\" must be one word of up to 32 characters."},
      {"no network", R"({"dhcp": {"pools": [{"name": "p"}]}})",
       "DHCP pool p: `` needs a prefix length, like 10.10.20.1/24"},
      {"bad network", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/40"}]}})",
       "DHCP pool p: `/40` is not a valid prefix length"},
      {"only a start", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/8", "start": "10.0.0.5", "end": " "}]}})",
       "DHCP pool p: give both a start and an end address, or neither for the whole subnet."},
      {"only an end", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/8", "end": "10.0.0.5"}]}})",
       "DHCP pool p: give both a start and an end address, or neither for the whole subnet."},
      {"start not IPv4", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/8", "start": " 10.0.0 ", "end": "y"}]}})",
       "DHCP pool p: Start `10.0.0` is not an IPv4 address."},
      {"end outside", R"({"dhcp": {"pools": [{"name": "p", "network": " 10.10.20.0/24 ", "start": "10.10.20.5",
                          "end": "10.10.21.5"}]}})",
       "DHCP pool p: End 10.10.21.5 is outside 10.10.20.0/24."},
      {"start after end", R"({"dhcp": {"pools": [{"name": "p", "network": "10.10.20.0/24", "start": "10.10.20.100",
                              "end": "10.10.20.50"}]}})",
       "DHCP pool p: start 10.10.20.100 is after end 10.10.20.50."},
      {"compared as numbers", R"({"dhcp": {"pools": [{"name": "p", "network": "10.10.20.0/24", "start": "10.10.20.10",
                                  "end": "10.10.20.9"}]}})",
       "DHCP pool p: start 10.10.20.10 is after end 10.10.20.9."},
      {"gateway outside", R"({"dhcp": {"pools": [{"name": "p", "network": "10.10.20.0/24", "gateway": "10.10.21.1"}]}})",
       "DHCP pool p: Gateway 10.10.21.1 is outside 10.10.20.0/24."},
      {"gateway not IPv4", R"({"dhcp": {"pools": [{"name": "p", "network": "10.10.20.0/24", "gateway": "gw"}]}})",
       "DHCP pool p: Gateway `gw` is not an IPv4 address."},
      {"dns", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/8", "dns": ["8.8.8.8", " 8.8.8.256 "]}]}})",
       "DHCP pool p: DNS server `8.8.8.256` is not an IPv4 address."},
      {"domain", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/8", "domain": " av local "}]}})",
       "DHCP pool p: domain name \"av local\" can't contain spaces."},
  });
}

TEST(RenderQos, MappingsInKeyOrder) {
  // Only keys that read as an unsigned number up to 255 are used. x, 256, -1, " 5" and the empty
  // key are skipped silently, along with their queues.
  const char* map = R"({"qos": {"dscpToQueue": {"46": 4, "8": 2, "10": 3, "x": 9, "256": 0, "-1": 0, " 5": 0, "": 0}}})";
  // Output follows key byte order: "10", "46", "8". In the next case, "+0046" sorts before "0" and
  // is read as 46. A profile of exactly "default" emits nothing.
  expect_renders({
      {"cbs queues", map, {"qos basic", "qos trust dscp", "qos map dscp-queue 10 to 7", "qos map dscp-queue 46 to 8",
                          "qos map dscp-queue 8 to 6"}},
      {"sg300 queues", map, {"qos basic", "qos trust dscp", "qos map dscp-queue 10 to 3",
                             "qos map dscp-queue 46 to 4", "qos map dscp-queue 8 to 2"}, {}, sg300},
      {"plus and leading zeros", R"({"qos": {"dscpToQueue": {"+0046": 1, "0": 1}}})",
       {"qos basic", "qos trust dscp", "qos map dscp-queue 46 to 1", "qos map dscp-queue 0 to 1"}},
      {"default profile", R"({"qos": {"profile": "default", "dscpToQueue": {"46": 4}}})", {}},
      {"Default profile is not default", R"({"qos": {"profile": "Default", "dscpToQueue": {"46": 4}}})",
       {"qos basic", "qos trust dscp", "qos map dscp-queue 46 to 8"}},
      {"no usable mapping", R"({"qos": {"trust": "dscp", "dscpToQueue": {"x": 4}}})", {}},
  });
  // A used key must be DSCP 0-63 with queue 1-4, and one bad mapping fails the whole render even
  // after a valid one.
  expect_fails({
      {"dscp 64", R"({"qos": {"dscpToQueue": {"64": 1}}})", "QoS: DSCP 64 to queue 1 is out of range (DSCP 0-63, queue 1-4)."},
      {"queue 0", R"({"qos": {"dscpToQueue": {"1": 0}}})", "QoS: DSCP 1 to queue 0 is out of range (DSCP 0-63, queue 1-4)."},
      {"queue 5", R"({"qos": {"dscpToQueue": {"1": 5}}})", "QoS: DSCP 1 to queue 5 is out of range (DSCP 0-63, queue 1-4)."},
      {"255 in order", R"({"qos": {"dscpToQueue": {"1": 1, "255": 9}}})",
       "QoS: DSCP 255 to queue 9 is out of range (DSCP 0-63, queue 1-4)."},
  });
}

// A range is split on commas, items are trimmed, empty items are dropped, and bare numbers take
// the dialect prefix. One port gives interface, more give interface range. Access mode drops
// nativeVlan and tagged, and trunk drops vlan. Tagged VLANs are sorted and merged into runs, so
// [30, 10, 11] becomes 10-11,30. Row values override the profile; a null or empty tagged list
// falls back to it.
TEST(RenderPorts, RangesProfilesAndSettings) {
  // Port 2 shows that a blank row description replaces the profile's and prints nothing. A
  // description is cut to 64 characters after trimming, and quoted only when it contains a space,
  // with inner quotes removed.
  expect_renders({
      {"range with bare numbers", R"({"ports": [{"range": "1-4, 6", "shutdown": false}]})",
       {"interface range gi1/0/1-4,gi1/0/6", "no shutdown", "exit"}},
      {"sg300 prefix", R"({"ports": [{"range": "1-4, 6", "shutdown": false}]})",
       {"interface range gi1/1/1-4,gi1/1/6", "no shutdown", "exit"}, {}, sg300},
      {"single port", R"({"ports": [{"range": " 5 ", "shutdown": true}]})", {"interface gi1/0/5", "shutdown", "exit"}},
      {"named range", R"({"ports": [{"range": "gi1/0/5-6", "qosTrust": true}]})",
       {"interface range gi1/0/5-6", "qos trust", "exit"}},
      {"named port", R"({"ports": [{"range": "te1/0/1,,", "qosTrust": false}]})",
       {"interface te1/0/1", "no qos trust", "exit"}},
      {"no settings, no lines", R"({"ports": [{"range": "1-4"}]})", {}},
      {"access", R"({"ports": [{"range": "1", "mode": "access", "vlan": 20, "nativeVlan": 5, "tagged": [3]}]})",
       {"interface gi1/0/1", "switchport mode access", "switchport access vlan 20", "exit"}},
      {"no mode", R"({"ports": [{"range": "1", "vlan": 20, "nativeVlan": 5, "tagged": [3]}]})",
       {"interface gi1/0/1", "switchport access vlan 20", "exit"}},
      {"trunk", R"({"ports": [{"range": "1", "mode": "trunk", "vlan": 20, "nativeVlan": 5, "tagged": [30, 10, 11]}]})",
       {"interface gi1/0/1", "switchport mode trunk", "switchport trunk native vlan 5",
        "switchport trunk allowed vlan add 10-11,30", "exit"}},
      {"row tagged wins over profile",
       R"({"portProfiles": {"up": {"mode": "trunk", "tagged": [10, 20]}},
           "ports": [{"range": "1", "profile": "up", "tagged": [30]}, {"range": "2", "profile": "up", "tagged": []}]})",
       {"interface gi1/0/1", "switchport mode trunk", "switchport trunk allowed vlan add 30", "exit",
        "interface gi1/0/2", "switchport mode trunk", "switchport trunk allowed vlan add 10,20", "exit"}},
      {"profile merge",
       R"({"portProfiles": {"cam": {"mode": "access", "vlan": 20, "description": "Camera", "qosTrust": true,
                                    "shutdown": false}},
           "ports": [{"range": "1", "profile": "cam", "vlan": 30, "shutdown": null},
                     {"range": "2", "profile": "cam", "description": "  "},
                     {"range": "3", "profile": "cam", "description": "Cam 3", "mode": "trunk"}]})",
       {"interface gi1/0/1", "description Camera", "switchport mode access", "switchport access vlan 30", "qos trust",
        "no shutdown", "exit",
        "interface gi1/0/2", "switchport mode access", "switchport access vlan 20", "qos trust", "no shutdown", "exit",
        "interface gi1/0/3", "description \"Cam 3\"", "switchport mode trunk", "qos trust", "no shutdown", "exit"}},
      {"description cut to 64 characters",
       R"({"ports": [{"range": "1", "description": "  abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqr  "}]})",
       {"interface gi1/0/1", "description abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl", "exit"}},
      {"quoted description loses inner quotes", R"({"ports": [{"range": "1", "description": "say \"hi\" now"}]})",
       {"interface gi1/0/1", "description \"say hi now\"", "exit"}},
  });
  // The profile name is looked up untrimmed, before the range is parsed. The error quotes both as
  // written.
  expect_fails({
      {"unknown profile, as written", R"({"portProfiles": {"cam": {}}, "ports": [{"range": " 1-4 ", "profile": "Cam "}]})",
       "Ports  1-4 : unknown port profile \"Cam \""},
      {"profile checked before the range", R"({"ports": [{"range": ",", "profile": "x"}]})",
       "Ports ,: unknown port profile \"x\""},
      {"no ports", R"({"ports": [{"range": " , ,  "}]})", "A port row has no ports."},
      {"empty range", R"({"ports": [{"range": ""}]})", "A port row has no ports."},
  });
}

// The cut counts characters, not bytes: 63 é plus € make the 64 kept, and the é and xyz after them
// are dropped. No multibyte character is split.
TEST(RenderPorts, DescriptionCutCountsScalarsAndStaysValid) {
  std::string text;
  for (int i = 0; i < 63; ++i) text += "\u00E9";
  const std::string kept = text + "\u20AC";
  const auto r = testing::render(R"({"ports": [{"range": "1", "description": ")" + kept + "\u00E9xyz\"}]}");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->lines, (testing::Lines{"interface gi1/0/1", "description " + kept, "exit"}));
}

// ssh on adds password-auth. A key left out emits nothing. The all-off warning appears only when
// all four are explicitly false, so the ssh-absent case gets no warning.
TEST(RenderAccess, RemoteWaysIn) {
  const char* all_off = "This turns off every remote way in. Only the console port will reach the switch afterwards.";
  expect_renders({
      {"all on", R"({"access": {"ssh": true, "telnet": true, "http": true, "https": true}})",
       {"ip ssh server", "ip ssh password-auth", "ip telnet server", "ip http server", "ip http secure-server"}},
      {"all off", R"({"access": {"ssh": false, "telnet": false, "http": false, "https": false}})",
       {"no ip ssh server", "no ip telnet server", "no ip http server", "no ip http secure-server"}, {all_off}},
      {"ssh absent", R"({"access": {"telnet": false, "http": false, "https": false}})",
       {"no ip telnet server", "no ip http server", "no ip http secure-server"}},
      {"empty", R"({"access": {}})", {}},
  });
}

}  // namespace
}  // namespace tv::config
