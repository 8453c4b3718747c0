/*
 * Checks the table parsers for switch CLI output: single ARP lines and whole ARP tables, the
 * choice of which token on a MAC-table row is the port, MAC tables steered by header lines, and
 * multicast listings merged by group and VLAN. Each test walks a case table, compares the parser's
 * result with the expected value, and streams the input so that a failure names the text that
 * broke. The cases cover Linux-style ARP lines, router-style "Internet … ARPA" rows, VLAN-first
 * rows, dotted and dashed MACs, and lines that must be skipped.
 */
#include <gtest/gtest.h>

#include "drivers/parse_arp.hpp"
#include "drivers/parse_mac.hpp"
#include "drivers/parse_multicast.hpp"

namespace tv::drivers {
namespace {

using V = std::optional<std::uint16_t>;

// An incomplete entry yields nullopt, as do a broadcast or all-zero MAC and a line with no IPv4
// address. In "vlan 4095 Vlan30", 4095 is out of range, so the later Vlan30 gives VLAN 30. "vlan
// 70000" leaves the VLAN empty but still keeps the entry.
TEST(ArpLine, LocalAndSwitchForms) {
  struct Case {
    const char* line;
    // ArpEntry fields are, in order: address, MAC in lower-case colon form, optional VLAN and
    // interface. An empty interface means none was found.
    std::optional<ArpEntry> out;
  } cases[] = {
      {"? (192.168.1.10) at 00:11:22:33:44:55 [ether] on eth0",
       ArpEntry{"192.168.1.10", "00:11:22:33:44:55", {}, "eth0"}},
      {"? (192.168.1.11) at <incomplete> on eth0", std::nullopt},
      // '3' names an interface but has no letter, '/' or ':'.
      {"Internet  10.10.20.5  3  0011.2233.4455  ARPA  Vlan20",
       ArpEntry{"10.10.20.5", "00:11:22:33:44:55", 20, ""}},
      {"Internet  10.10.20.5  3  0011.2233.4455  ARPA  vlan 20",
       ArpEntry{"10.10.20.5", "00:11:22:33:44:55", 20, ""}},
      // A letter and digits names an interface, and "v" alone is no VLAN here.
      {"Internet  10.10.20.5  3  0011.2233.4455  ARPA  v20",
       ArpEntry{"10.10.20.5", "00:11:22:33:44:55", {}, "v20"}},
      {"vlan 4095 Vlan30 gi1/0/2 10.0.0.1 00:11:22:33:44:55",
       ArpEntry{"10.0.0.1", "00:11:22:33:44:55", 30, "gi1/0/2"}},
      {"vlan 70000 10.0.0.1 00:11:22:33:44:55", ArpEntry{"10.0.0.1", "00:11:22:33:44:55", {}, ""}},
      // MAC before the address.
      {"0011.2233.4455 10.0.0.1", ArpEntry{"10.0.0.1", "00:11:22:33:44:55", {}, ""}},
      {"10.0.0.1 ff:ff:ff:ff:ff:ff 00:11:22:33:44:55", std::nullopt},
      {"10.0.0.1 0000.0000.0000 gi1", std::nullopt},
      {"00:11:22:33:44:55 gi1", std::nullopt},
      {"", std::nullopt},
  };
  // Streaming the line makes a failing case show its own input.
  for (const auto& c : cases) EXPECT_EQ(parse_arp_line(c.line), c.out) << c.line;
}

// The echoed command, the column header and a "%" error line produce no entries. The CRLF endings
// must not leak into the last field, and entries keep input order.
TEST(ArpTable, KeepsLineOrderAndSkipsTheRest) {
  auto got = parse_arp_table(
      "show arp\r\n"
      "  VLAN    Interface     IP address        HW address          status\r\n"
      "vlan 11    gi19       10.7.3.5        00:2d:b9:58:4e:1d   dynamic\r\n"
      "% Unrecognized command\r\n"
      "vlan 12    gi20       10.7.3.6        00:2d:b9:58:4e:1e   dynamic");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (ArpEntry{"10.7.3.5", "00:2d:b9:58:4e:1d", 11, "gi19"}));
  EXPECT_EQ(got[1], (ArpEntry{"10.7.3.6", "00:2d:b9:58:4e:1e", 12, "gi20"}));
  // Output that holds only a prompt echo and an error gives an empty table, not a failure.
  EXPECT_TRUE(parse_arp_table("switch# show arp\n% Invalid input detected\n").empty());
}

// Each Candidate pairs a token with its column index. With true the first bare number wins, and
// with false the last one does. Passing 0 as the third argument rules out the token in column 0,
// so the choice falls to "8".
TEST(PickPortToken, MarkedFirstElsePreferredEnd) {
  std::vector<Candidate> c{{"7", 0}, {"dynamic", 1}, {"8", 2}};
  EXPECT_EQ(pick_port_token(c, true, {})->token, "7");
  EXPECT_EQ(pick_port_token(c, false, {})->token, "8");
  EXPECT_EQ(pick_port_token(c, true, 0)->token, "8");
  c.push_back({"gi1/0/3", 3});
  // A token shaped like an interface name outranks bare numbers, whatever the bool is.
  EXPECT_EQ(pick_port_token(c, true, {})->token, "gi1/0/3");
  // A word that is not a port gives no pick, and neither does a lone number ruled out by the third
  // argument.
  EXPECT_FALSE(pick_port_token({{"dynamic", 0}}, true, {}));
  EXPECT_FALSE(pick_port_token({{"7", 0}}, true, 0));
}

// With no header, "aabbcc-ddeeff 3 10" takes the first number as the VLAN and the second as the
// port. A "MAC Address Port VLAN" header swaps those roles for the lines below it. The type column
// is lower-cased ("DYNAMIC" to "dynamic", "CPU" to "cpu"), and CPU is not taken as a port.
// MacEntry order is VLAN, MAC, port, type.
TEST(MacTable, HeadersDecideWhichNumberIsThePort) {
  struct Case {
    const char* text;
    std::vector<MacEntry> out;
  } cases[] = {
      {"Vlan    Mac Address       Type        Ports\n1  0011.2233.4455  DYNAMIC  gi1/0/1\n",
       {{1, "00:11:22:33:44:55", "gi1/0/1", "dynamic"}}},
      {"MAC Address  Port  VLAN\naabbcc-ddeeff  3  10\n", {{10, "aa:bb:cc:dd:ee:ff", "3", ""}}},
      {"aabbcc-ddeeff  3  10\n", {{3, "aa:bb:cc:dd:ee:ff", "10", ""}}},
      // A later header replaces the order.
      {"MAC Address  Port  VLAN\naabbcc-ddeeff  3  10\nVlan Port\naabbcc-ddeeff  3  10",
       {{10, "aa:bb:cc:dd:ee:ff", "3", ""}, {3, "aa:bb:cc:dd:ee:ff", "10", ""}}},
      {"00:11:22:33:44:55\n", {{{}, "00:11:22:33:44:55", "", ""}}},
      // Holds the words port and vlan: a header, though it carries a MAC.
      {"Port gi1 Vlan 1 00:11:22:33:44:55\n", {}},
      {"1 ff:ff:ff:ff:ff:ff CPU\n", {{1, "ff:ff:ff:ff:ff:ff", "", "cpu"}}},
      {"switch# show mac address-table\n% Invalid input detected at '^' marker.\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mac_table(c.text), c.out) << c.text;
}

TEST(MulticastGroups, LinesMergeByGroupAndVlan) {
  using P = std::vector<std::string>;
  struct Case {
    const char* text;
    std::vector<MulticastEntry> out;
  } cases[] = {
      {"1  239.255.255.250  *  gi1/0/3  v2", {{1, "239.255.255.250", P{"gi1/0/3"}}}},
      {"239.1.1.1  gi1/0/1,gi1/0/2", {{{}, "239.1.1.1", P{"gi1/0/1", "gi1/0/2"}}}},
      {"10  10.0.0.5  239.1.1.1  gi1/0/4", {{10, "239.1.1.1", P{"gi1/0/4"}}}},
      {"1 192.168.1.5 gi1\n1 240.0.0.1 gi1", {}},
      {"224.0.0.251", {{{}, "224.0.0.251", P{}}}},
      {"10 239.1.1.1 gi1/0/1\n10 239.1.1.1 gi1/0/1 gi1/0/2\n20 239.1.1.1 gi1/0/5",
       {{10, "239.1.1.1", P{"gi1/0/1", "gi1/0/2"}}, {20, "239.1.1.1", P{"gi1/0/5"}}}},
      {"10 239.1.1.1 gi1/0/1 gi1/0/1\n10 239.1.1.1 gi1/0/1",
       {{10, "239.1.1.1", P{"gi1/0/1", "gi1/0/1"}}}},
      {"(239.1.1.1) gi1", {{{}, "(239.1.1.1)", P{"gi1"}}}},
      // The same address printed two ways stays two groups.
      {"239.1.1.1 gi1\n(239.1.1.1) gi2", {{{}, "239.1.1.1", P{"gi1"}}, {{}, "(239.1.1.1)", P{"gi2"}}}},
      {"Vlan10 239.1.1.1 V3 gi1,,gi2", {{10, "239.1.1.1", P{}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_multicast_groups(c.text), c.out) << c.text;
}

TEST(MulticastGroups, PortTokensDropAddressesAndVersions) {
  // Comma lists are split, while IPv4 addresses, version tokens in either case and "*" are
  // dropped. A bare number such as "7" is kept as a port.
  std::vector<std::string_view> t{"gi1/0/1,gi1/0/2", "239.1.1.2", "v1", "V3", "*", "te1/0/1", "7"};
  EXPECT_EQ(multicast_port_tokens(t), (std::vector<std::string>{"gi1/0/1", "gi1/0/2", "te1/0/1", "7"}));
}

}  // namespace
}  // namespace tv::drivers
