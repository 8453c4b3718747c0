/*
 * Table tests for rendering a switch config from JSON, run through the shared helpers. They fix
 * the exact lines and warnings each section yields and the order of sections: hostname, global
 * settings, the global querier line, the VLAN database, per-VLAN interface and IGMP lines, then
 * gateway and routes. The failure tables fix the exact error text and show that the first bad
 * entry, in document order, decides the error.
 */
#include "config/render_support.hpp"

namespace tv::config {
namespace {

using testing::expect_fails;
using testing::expect_renders;

// Short name for the non-default dialect, passed as the last field of a RenderCase.
constexpr auto sg300 = Dialect::cisco_sg300;

TEST(RenderSwitch, EmptyDocumentRendersNothing) {
  // A missing section and a present but empty one both render nothing, so lines come only from
  // fields that are set.
  expect_renders({{"empty", "{}", {}},
                  {"empty sections", R"({"device": {}, "global": {}, "vlans": [], "routes": []})", {}}});
}

TEST(RenderSwitch, HostName) {
  // Hostnames are trimmed of Unicode white space, not just ASCII; a hostname that is blank after
  // trimming emits no line at all.
  expect_renders({
      {"trimmed", R"({"device": {"hostname": "  core-sw1 "}})", {"hostname core-sw1"}},
      {"unicode trimmed", "{\"device\": {\"hostname\": \"\u3000core\u00A0\"}}", {"hostname core"}},
      {"blank", R"({"device": {"hostname": "   "}})", {}},
      {"empty", R"({"device": {"hostname": ""}})", {}},
  });
  // White space left inside after trimming is refused, and the error quotes the name as it stands,
  // no-break space included.
  expect_fails({
      {"space inside", R"({"device": {"hostname": "core sw1"}})", "Hostname \"core sw1\" can't contain spaces."},
      {"no-break space inside", "{\"device\": {\"hostname\": \"core\u00A0sw1\"}}",
       "Hostname \"core\u00A0sw1\" can't contain spaces."},
  });
}

TEST(RenderSwitch, GlobalSettings) {
  // Each flag renders its positive form for true and its `no` form for false. In the non-default
  // dialect routing becomes a `!` comment line plus a warning, since the mode change reboots the
  // switch. Jumbo frames warn in both directions.
  expect_renders({
      {"routing on", R"({"global": {"ipRouting": true}})", {"ip routing"}},
      {"routing off", R"({"global": {"ipRouting": false}})", {"no ip routing"}},
      {"routing on sg300", R"({"global": {"ipRouting": true}})",
       {"! SG300: run `set system mode router` from the terminal; the switch reboots to change modes"},
       {"SG300 switches change routing with `set system mode router`, which reboots the switch and "
        "resets parts of the config. It is not sent automatically; run it from the terminal first."},
       sg300},
      {"routing off sg300", R"({"global": {"ipRouting": false}})",
       {"! SG300: run `set system mode switch` from the terminal; the switch reboots to change modes"},
       {"SG300 switches change routing with `set system mode switch`, which reboots the switch and "
        "resets parts of the config. It is not sent automatically; run it from the terminal first."},
       sg300},
      {"green on", R"({"global": {"greenEthernet": true}})",
       {"green-ethernet energy-detect", "green-ethernet short-reach", "eee enable"}},
      {"green off", R"({"global": {"greenEthernet": false}})",
       {"no green-ethernet energy-detect", "no green-ethernet short-reach", "no eee enable"}},
      {"smartport on", R"({"global": {"smartport": true}})", {"macro auto enabled"}},
      {"smartport off", R"({"global": {"smartport": false}})", {"macro auto disabled"}},
      {"snooping on", R"({"global": {"igmpSnooping": true}})", {"bridge multicast filtering", "ip igmp snooping"}},
      {"snooping off", R"({"global": {"igmpSnooping": false}})", {"no ip igmp snooping"}},
      {"jumbo on", R"({"global": {"jumboFrames": true}})", {"port jumbo-frame"},
       {"Jumbo frames turn on after the switch reboots. Save to startup config, then reboot it when convenient."}},
      {"jumbo off", R"({"global": {"jumboFrames": false}})", {"no port jumbo-frame"},
       {"Jumbo frames turn off after the switch reboots. Save to startup config, then reboot it when convenient."}},
      {"save flag and null flags are not rendered",
       R"({"global": {"saveToStartup": true, "ipRouting": null, "smartport": null}})", {}},
      {"step order",
       R"({"global": {"jumboFrames": true, "igmpSnooping": false, "smartport": true, "greenEthernet": true,
                      "ipRouting": true}, "device": {"hostname": "a"}})",
       {"hostname a", "ip routing", "green-ethernet energy-detect", "green-ethernet short-reach", "eee enable",
        "macro auto enabled", "no ip igmp snooping", "port jumbo-frame"},
       {"Jumbo frames turn on after the switch reboots. Save to startup config, then reboot it when convenient."}},
  });
}

TEST(RenderSwitch, VlanDatabase) {
  // VLAN 1 is never created, and the rest are sorted, deduplicated and joined into runs: 20, 12,
  // 10, 11 become "10-12,20". Removals come after, in list order and with repeats kept. The vlan
  // database block appears only when it has something inside.
  expect_renders({
      {"kept list", R"({"vlans": [{"id": 1}, {"id": 20}, {"id": 12}, {"id": 10}, {"id": 11}]})",
       {"vlan database", "vlan 10-12,20", "exit"}},
      {"VLAN 1 alone", R"({"vlans": [{"id": 1}]})", {}},
      {"removals in list order", R"({"vlans": [{"id": 30, "remove": true}, {"id": 20, "remove": true}]})",
       {"vlan database", "no vlan 30", "no vlan 20", "exit"}},
      {"repeated removals kept", R"({"vlans": [{"id": 5}, {"id": 30, "remove": true}, {"id": 30, "remove": true}]})",
       {"vlan database", "vlan 5", "no vlan 30", "no vlan 30", "exit"}},
      {"edges of the range", R"({"vlans": [{"id": 4094}, {"id": 2}]})", {"vlan database", "vlan 2,4094", "exit"}},
  });
  // Range checks follow list order, so the first bad entry decides: 5000 ahead of removing 1 gives
  // the range error, and the reverse order gives the default-VLAN error. The database pass checks
  // every VLAN before any per-VLAN field, so VLAN 10's bad ip is never reached.
  expect_fails({
      {"0", R"({"vlans": [{"id": 0}]})", "VLAN 0 is out of range (1-4094)."},
      {"4095", R"({"vlans": [{"id": 4095}]})", "VLAN 4095 is out of range (1-4094)."},
      {"removed 5000", R"({"vlans": [{"id": 5000, "remove": true}]})", "VLAN 5000 is out of range (1-4094)."},
      {"5000 before removing 1", R"({"vlans": [{"id": 5000}, {"id": 1, "remove": true}]})",
       "VLAN 5000 is out of range (1-4094)."},
      {"removing 1 before 5000", R"({"vlans": [{"id": 1, "remove": true}, {"id": 5000}]})",
       "VLAN 1 is the default VLAN and can't be removed."},
      {"database runs before per-VLAN checks", R"({"vlans": [{"id": 10, "ip": "bad"}, {"id": 5000}]})",
       "VLAN 5000 is out of range (1-4094)."},
  });
}

TEST(RenderSwitch, VlanInterfaces) {
  // Names are trimmed and quoted only when they contain white space. An address becomes a dotted
  // mask, so /24 gives 255.255.255.0. A blank ip renders "no ip address", while an empty name
  // renders nothing. VLAN 1 still gets an interface block though it has no database entry.
  expect_renders({
      {"name quoted", R"({"vlans": [{"id": 10, "name": " Stage Audio "}]})",
       {"vlan database", "vlan 10", "exit", "interface vlan 10", "name \"Stage Audio\"", "exit"}},
      {"name of 32 bytes", R"({"vlans": [{"id": 10, "name": "abcdefghijklmnopqrstuvwxyz012345"}]})",
       {"vlan database", "vlan 10", "exit", "interface vlan 10", "name abcdefghijklmnopqrstuvwxyz012345", "exit"}},
      {"address", R"({"vlans": [{"id": 10, "ip": " 10.10.20.1/24 "}]})",
       {"vlan database", "vlan 10", "exit", "interface vlan 10", "ip address 10.10.20.1 255.255.255.0", "exit"}},
      {"blank address", R"({"vlans": [{"id": 10, "ip": "  ", "name": ""}]})",
       {"vlan database", "vlan 10", "exit", "interface vlan 10", "no ip address", "exit"}},
      {"name then address", R"({"vlans": [{"id": 1, "ip": "10.0.0.2/8", "name": "Default"}]})",
       {"interface vlan 1", "name Default", "ip address 10.0.0.2 255.0.0.0", "exit"}},
      {"removed VLAN gets no block", R"({"vlans": [{"id": 10, "remove": true, "name": "x y", "ip": "bad"}]})",
       {"vlan database", "no vlan 10", "exit"}},
      {"igmp only", R"({"vlans": [{"id": 10, "igmp": {"snooping": true, "immediateLeave": false}}]})",
       {"vlan database", "vlan 10", "exit", "ip igmp snooping vlan 10", "no ip igmp snooping vlan 10 immediate-leave"}},
  });
  expect_fails({
      {"33 ASCII", R"({"vlans": [{"id": 10, "name": "abcdefghijklmnopqrstuvwxyz0123456"}]})",
       "VLAN 10 name is longer than 32 characters."},
      {"11 three-byte characters", "{\"vlans\": [{\"id\": 10, \"name\": \"\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\"}]}",
       "VLAN 10 name is longer than 32 characters."},
      {"no length", R"({"vlans": [{"id": 10, "ip": " 10.10.20.1 "}]})",
       "VLAN 10: `10.10.20.1` needs a prefix length, like 10.10.20.1/24"},
      {"length 0", R"({"vlans": [{"id": 10, "ip": "10.10.20.1/0"}]})", "VLAN 10: `/0` is not a valid prefix length"},
      {"length 33", R"({"vlans": [{"id": 10, "ip": "10.10.20.1/33"}]})", "VLAN 10: `/33` is not a valid prefix length"},
      {"leading zero", R"({"vlans": [{"id": 10, "ip": "010.10.20.1/24"}]})",
       "VLAN 10: `010.10.20.1` is not an IPv4 address"},
  });
}

TEST(RenderSwitch, Querier) {
  // One global querier line comes before the database when any kept VLAN has the querier on. A
  // warning is added when such a VLAN has neither an address of its own nor a querier address; a
  // blank value counts as neither.
  expect_renders({
      {"querier without address warns", R"({"vlans": [{"id": 10, "igmp": {"querier": true}}]})",
       {"ip igmp snooping querier", "vlan database", "vlan 10", "exit", "ip igmp snooping vlan 10 querier"},
       {"VLAN 10 has the IGMP querier on but no IP address. Give the VLAN an IP or a querier address, or the "
        "querier has no source address to send from."}},
      {"blank ip still warns", R"({"vlans": [{"id": 10, "ip": " ", "igmp": {"querier": true, "querierAddress": " "}}]})",
       {"ip igmp snooping querier", "vlan database", "vlan 10", "exit", "interface vlan 10", "no ip address", "exit",
        "ip igmp snooping vlan 10 querier"},
       {"VLAN 10 has the IGMP querier on but no IP address. Give the VLAN an IP or a querier address, or the "
        "querier has no source address to send from."}},
      {"VLAN address, no warning", R"({"vlans": [{"id": 10, "ip": "10.10.20.1/24", "igmp": {"querier": true}}]})",
       {"ip igmp snooping querier", "vlan database", "vlan 10", "exit", "interface vlan 10",
        "ip address 10.10.20.1 255.255.255.0", "exit", "ip igmp snooping vlan 10 querier"}},
      {"querier address", R"({"vlans": [{"id": 10, "igmp": {"snooping": false, "querier": true,
                                 "querierAddress": " 10.10.20.2 ", "immediateLeave": true}}]})",
       {"ip igmp snooping querier", "vlan database", "vlan 10", "exit", "no ip igmp snooping vlan 10",
        "ip igmp snooping vlan 10 querier", "ip igmp snooping vlan 10 querier address 10.10.20.2",
        "ip igmp snooping vlan 10 immediate-leave"}},
      {"querier off ignores the address", R"({"vlans": [{"id": 10, "igmp": {"querier": false, "querierAddress": "x"}}]})",
       {"vlan database", "vlan 10", "exit", "no ip igmp snooping vlan 10 querier"}},
      {"global querier once; removed VLANs do not count",
       R"({"vlans": [{"id": 1, "ip": "10.0.0.1/8", "igmp": {"querier": true}}, {"id": 2, "igmp": {"querier": true},
          "ip": "10.0.2.1/24"}, {"id": 3, "remove": true, "igmp": {"querier": true}}]})",
       {"ip igmp snooping querier", "vlan database", "vlan 2", "no vlan 3", "exit", "interface vlan 1",
        "ip address 10.0.0.1 255.0.0.0", "exit", "ip igmp snooping vlan 1 querier", "interface vlan 2",
        "ip address 10.0.2.1 255.255.255.0", "exit", "ip igmp snooping vlan 2 querier"}},
      {"only a removed querier", R"({"vlans": [{"id": 3, "remove": true, "igmp": {"querier": true}}]})",
       {"vlan database", "no vlan 3", "exit"}},
  });
  // The querier address error quotes the trimmed text.
  expect_fails({{"bad querier address", R"({"vlans": [{"id": 10, "igmp": {"querier": true, "querierAddress": " 10.1.1 "}}]})",
                 "VLAN 10: querier address `10.1.1` is not an IPv4 address."}});
}

TEST(RenderSwitch, GatewayAndRoutes) {
  expect_renders({
      {"gateway", R"({"global": {"defaultGateway": " 10.0.0.1 "}})", {"ip default-gateway 10.0.0.1"}},
      {"blank gateway", R"({"global": {"defaultGateway": ""}})", {}},
      {"default route stands in for the gateway",
       R"({"global": {"defaultGateway": "10.0.0.1"}, "routes": [{"prefix": " 0.0.0.0/0 ", "nextHop": "10.0.0.1"}]})",
       {"ip default-gateway 10.0.0.1"}},
      {"even a blank gateway drops the default route",
       R"({"global": {"defaultGateway": " "}, "routes": [{"prefix": "0.0.0.0/0", "nextHop": "x"}]})", {}},
      {"host bits kept", R"({"routes": [{"prefix": "10.20.0.5/16", "nextHop": " 10.0.0.254 "},
                                         {"prefix": "192.168.5.0/24", "nextHop": "10.0.0.253"}]})",
       {"ip route 10.20.0.5 255.255.0.0 10.0.0.254", "ip route 192.168.5.0 255.255.255.0 10.0.0.253"}},
  });
  expect_fails({
      {"gateway", R"({"global": {"defaultGateway": " 10.0.0.256 "}})", "Default gateway `10.0.0.256` is not an IPv4 address."},
      {"default route without a gateway", R"({"routes": [{"prefix": "0.0.0.0/0", "nextHop": "10.0.0.1"}]})",
       "Route 0.0.0.0/0: `/0` is not a valid prefix length"},
      {"prefix as written", R"({"routes": [{"prefix": " 10.0.0.0 ", "nextHop": "10.0.0.1"}]})",
       "Route  10.0.0.0 : ` 10.0.0.0 ` needs a prefix length, like 10.10.20.1/24"},
      {"next hop", R"({"routes": [{"prefix": "10.0.0.0/8", "nextHop": " 10.0.0 "}]})",
       "Route 10.0.0.0/8: next hop ` 10.0.0 ` is not an IPv4 address."},
      {"first bad route decides", R"({"routes": [{"prefix": "1.0.0.0/8", "nextHop": "x"}, {"prefix": "bad", "nextHop": "y"}]})",
       "Route 1.0.0.0/8: next hop `x` is not an IPv4 address."},
  });
}

}  // namespace
}  // namespace tv::config

namespace tv::config {
namespace {

// Trimming and the white-space test use the Unicode White_Space set, not the
// C locale's.
TEST(RenderSwitch, UnicodeWhiteSpaceTrimming) {
  // The last two entries are JSON escapes, so the JSON parser turns them into vertical tab and
  // form feed. The others go into the document as raw UTF-8.
  const char* spaces[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u200A", "\u2028",
                          "\u2029", "\u202F", "\u205F", "\u3000", "\\u000b", "\\f"};
  for (const char* ws : spaces) {
    const std::string around = std::string(R"({"device": {"hostname": ")") + ws + "sw1" + ws + R"("}})";
    auto r = testing::render(around);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->lines, (testing::Lines{"hostname sw1"}));
    const std::string inside = std::string(R"({"device": {"hostname": "sw)") + ws + R"(1"}})";
    auto bad = testing::render(inside);
    ASSERT_FALSE(bad.ok()) << "inner white space " << ws;
    // rfind with position 0 checks that the error starts with the hostname error text.
    EXPECT_EQ(bad.error().rfind("Hostname \"sw", 0), 0u) << bad.error();
  }
  // Zero-width space and the ideographic full stop are not white space.
  auto r = testing::render(R"({"device": {"hostname": "\u200Bsw\u3002"}, "vlans": [{"id": 2, "name": "a\u200Bb"}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->lines, (testing::Lines{"hostname \u200Bsw\u3002", "vlan database", "vlan 2", "exit",
                                      "interface vlan 2", "name a\u200Bb", "exit"}));
}

}  // namespace
}  // namespace tv::config
