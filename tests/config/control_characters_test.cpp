/*
 * Checks that rendering refuses control characters in every free-text field of an imported
 * document, while still trimming white space at a text's edges. The refused set covered here
 * includes C0 controls such as tab, line feed, ESC, NUL and Ctrl-Z, as well as DEL, the C1 range
 * from U+0080 to U+009F, and the Unicode line and paragraph separators. Each expect_fails row
 * gives a case name, the document and the exact error expected.
 */
#include "config/render_support.hpp"

namespace tv::config {
namespace {

using testing::expect_fails;

// Texts from an imported document that would become extra keystrokes on the
// switch console if they reached a CLI line.
TEST(ControlCharacters, RefusedInEveryFreeText) {
  // A line feed inside a hostname is reported by the space check, so that check comes before the
  // control-character one. Port errors name the rendered range, for example "1-2" as gi1/0/1-2. A
  // profile's description is reported against the port row that uses the profile, here gi1/0/3.
  expect_fails({
      {"hostname ESC", R"({"device": {"hostname": "sw\u001b[2J"}})",
       "Hostname can't contain control characters such as tabs or line breaks."},
      {"hostname NUL", R"({"device": {"hostname": "sw\u0000"}})",
       "Hostname can't contain control characters such as tabs or line breaks."},
      {"hostname line feed is white space first", R"({"device": {"hostname": "sw\nreload"}})",
       "Hostname \"sw\nreload\" can't contain spaces."},
      {"VLAN name tab", R"({"vlans": [{"id": 20, "name": "Dante\tPrimary"}]})",
       "VLAN 20 name can't contain control characters such as tabs or line breaks."},
      {"VLAN name line feed", R"({"vlans": [{"id": 20, "name": "a\nexit\nno vlan 30"}]})",
       "VLAN 20 name can't contain control characters such as tabs or line breaks."},
      {"VLAN name DEL", R"({"vlans": [{"id": 20, "name": "a\u007f"}]})",
       "VLAN 20 name can't contain control characters such as tabs or line breaks."},
      {"description carriage return", R"({"ports": [{"range": "1-2", "description": "cam\rshutdown"}]})",
       "Ports gi1/0/1-2: description can't contain control characters such as tabs or line breaks."},
      {"profile description Ctrl-Z",
       R"({"portProfiles": {"p": {"description": "x\u001a"}}, "ports": [{"range": "3", "profile": "p"}]})",
       "Ports gi1/0/3: description can't contain control characters such as tabs or line breaks."},
      {"range piece", R"({"ports": [{"range": "1, gi1/0/2\u001b", "shutdown": true}]})",
       "A port row's range can't contain control characters such as tabs or line breaks."},
      {"range piece inner line feed", R"({"ports": [{"range": "gi1/0/2\nreload", "shutdown": true}]})",
       "A port row's range can't contain control characters such as tabs or line breaks."},
      {"pool name", R"({"dhcp": {"pools": [{"name": "p\u001b", "remove": true}]}})",
       "A DHCP pool name can't contain control characters such as tabs or line breaks."},
      {"domain", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/8", "domain": "av\u001alocal"}]}})",
       "DHCP pool p: domain name can't contain control characters such as tabs or line breaks."},
      // C1 controls and the Unicode line separators: a console may end a line
      // at NEL or U+2028, or start a control sequence at CSI (U+009B).
      {"hostname CSI", R"({"device": {"hostname": "sw\u009b2J"}})",
       "Hostname can't contain control characters such as tabs or line breaks."},
      {"VLAN name NEL", R"({"vlans": [{"id": 20, "name": "Stage\u0085hostname evil"}]})",
       "VLAN 20 name can't contain control characters such as tabs or line breaks."},
      {"VLAN name first C1", R"({"vlans": [{"id": 20, "name": "a\u0080"}]})",
       "VLAN 20 name can't contain control characters such as tabs or line breaks."},
      {"description line separator", R"({"ports": [{"range": "1-2", "description": "cam\u2028shutdown"}]})",
       "Ports gi1/0/1-2: description can't contain control characters such as tabs or line breaks."},
      {"profile description paragraph separator",
       R"({"portProfiles": {"p": {"description": "x\u2029y"}}, "ports": [{"range": "3", "profile": "p"}]})",
       "Ports gi1/0/3: description can't contain control characters such as tabs or line breaks."},
      {"range piece NEL", R"({"ports": [{"range": "gi1/0/2\u0085reload", "shutdown": true}]})",
       "A port row's range can't contain control characters such as tabs or line breaks."},
      {"pool name last C1", R"({"dhcp": {"pools": [{"name": "p\u009f", "remove": true}]}})",
       "A DHCP pool name can't contain control characters such as tabs or line breaks."},
      {"domain CSI", R"({"dhcp": {"pools": [{"name": "p", "network": "10.0.0.0/8", "domain": "av\u009blocal"}]}})",
       "DHCP pool p: domain name can't contain control characters such as tabs or line breaks."},
  });
}

TEST(ControlCharacters, TrimmedEdgesAndOtherTextsStayAccepted) {
  // Tabs, carriage returns and line feeds at the start or end of the hostname, of each range piece
  // and of the description are trimmed, not refused. So "\t1,\n2\r" renders as gi1/0/1,gi1/0/2.
  auto r = testing::render(R"({"device": {"hostname": "\tsw1\r\n"},
                               "ports": [{"range": "\t1,\n2\r", "description": "\tcam\n"}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->lines, (testing::Lines{"hostname sw1", "interface range gi1/0/1,gi1/0/2", "description cam", "exit"}));
  // Every rendered line is checked with the same predicate the renderer uses, so nothing trimmed
  // slips through into the output.
  for (const auto& l : r->lines) EXPECT_FALSE(has_control_character(l)) << l;
}

}  // namespace
}  // namespace tv::config
