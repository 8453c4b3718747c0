/*
 * Tests `read_mac_table`, `read_arp`, `read_multicast`, `read_querier` and `read_port_config`
 * against `ScriptedPort`. That class is a `CliPort` that answers each command from a map and
 * records every command with its timeout and confirm flag. The tests check which commands each
 * read sends, in what order and with which timeout, that errors from the port pass through
 * unchanged, and how the multicast and querier reads fall back to other commands. The expected
 * command strings come from `dialect_commands`, so each read is seen to follow the dialect table.
 */
#include "drivers/reads.hpp"

#include <gtest/gtest.h>

#include <map>

#include "drivers/command_set.hpp"

namespace tv::drivers {
namespace {

using namespace std::chrono_literals;
using config::Dialect;
using Names = std::vector<std::string>;

// A switch that answers each command from a script and records what it was asked.
class ScriptedPort : public CliPort {
 public:
  // One recorded call: the command text and the arguments it was sent with.
  struct Sent {
    std::string command;
    std::chrono::milliseconds timeout;
    bool confirm;
  };
  explicit ScriptedPort(Dialect d) : dialect_(d) {}
  Dialect dialect() const override { return dialect_; }
  std::string prompt() const override { return "sw#"; }
  // A command missing from the script answers with a refusal text as ordinary output, so
  // unscripted commands still reach the parsers. A scripted `Result` that holds an error is
  // returned as it is.
  Result<std::string> run_command(std::string_view command, std::chrono::milliseconds timeout,
                                  bool confirm) override {
    sent.push_back({std::string(command), timeout, confirm});
    auto it = script.find(std::string(command));
    if (it == script.end()) return std::string("% Unrecognized command\n");
    return it->second;
  }
  // Only the command texts, in the order they were sent.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& s : sent) out.push_back(s.command);
    return out;
  }

  // Public so that each test fills the script and reads back what was sent.
  std::map<std::string, Result<std::string>> script;
  std::vector<Sent> sent;

 private:
  Dialect dialect_;
};

// Every dialect in `CommandSet` order, used by the tests that loop over all of them.
constexpr Dialect all_dialects[] = {
    Dialect::cisco_cbs,        Dialect::cisco_cbs_lite, Dialect::cisco_sg300,   Dialect::aruba_aos_s,
    Dialect::aruba_aos_cx,     Dialect::netgear_fastpath, Dialect::extreme_exos, Dialect::extreme_voss,
    Dialect::ubiquiti_edgeswitch, Dialect::ubiquiti_unifi,
};

// The time-out error, built from the command's name; the tests compare its message with what the
// reads return.
Error timed_out(std::string_view command) {
  return err("Timed out waiting for the switch to finish `" + std::string(command) + "`.");
}

TEST(Reads, MacAndArpUseEachDialectsCommand) {
  for (auto d : all_dialects) {
    const auto& cs = dialect_commands(d);
    ScriptedPort port(d);
    // One line per command that every dialect's parser reads: the MAC row gives VLAN 10, the colon
    // form of the MAC, port `gi1/0/1` and kind `dynamic`.
    port.script.emplace(std::string(cs.mac_table), std::string("10 0011.2233.4455 gi1/0/1 dynamic\n"));
    port.script.emplace(std::string(cs.arp_table), std::string("10.0.0.1 0011.2233.4455 Vlan10\n"));
    auto mac = read_mac_table(port);
    ASSERT_TRUE(mac) << mac.error();
    EXPECT_EQ(*mac, (std::vector<MacEntry>{{10, "00:11:22:33:44:55", "gi1/0/1", "dynamic"}}));
    auto arp = read_arp(port);
    ASSERT_TRUE(arp) << arp.error();
    EXPECT_EQ(arp->size(), 1u);
    // Each read sends exactly one command, the MAC one first, each with the 60 s show timeout and
    // no confirmation.
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(port.sent[0].command, cs.mac_table);
    EXPECT_EQ(port.sent[1].command, cs.arp_table);
    for (const auto& s : port.sent) {
      EXPECT_EQ(s.timeout, 60s);
      EXPECT_FALSE(s.confirm);
    }
  }
}

TEST(Reads, ErrorsPassThroughUnchanged) {
  ScriptedPort port(Dialect::cisco_cbs);
  port.script.emplace("show mac address-table", timed_out("show mac address-table"));
  port.script.emplace("show arp", err("Connection lost."));
  // The error message from the port comes back word for word.
  EXPECT_EQ(read_mac_table(port).error(), "Timed out waiting for the switch to finish `show mac address-table`.");
  EXPECT_EQ(read_arp(port).error(), "Connection lost.");
  // A refusal printed by the switch is output, not an error: no entries.
  ScriptedPort refusing(Dialect::aruba_aos_s);
  // Nothing is scripted, so the port answers with its refusal text; the read succeeds with an
  // empty list.
  auto mac = read_mac_table(refusing);
  ASSERT_TRUE(mac);
  EXPECT_TRUE(mac->empty());
}

TEST(Reads, MulticastFallsBackAndRemembersTheLastError) {
  const std::string groups = "1 239.1.1.1 gi1/0/1\n";
  const std::string headers = "Vlan  Group  Ports\n----  -----  -----\n";
  struct Case {
    const char* name;
    Result<std::string> first, second;
    std::optional<std::string> error;
    std::size_t entries;
    std::size_t sent;
  } cases[] = {
      {"first lists groups", groups, headers, {}, 1, 1},
      {"only headers, then groups", headers, groups, {}, 1, 2},
      {"time-out, then nothing", timed_out("show ip igmp snooping groups"), headers,
       "Timed out waiting for the switch to finish `show ip igmp snooping groups`.", 0, 2},
      {"time-out, then groups", timed_out("show ip igmp snooping groups"), groups, {}, 1, 2},
      {"nothing twice", headers, headers, {}, 0, 2},
      {"two errors: the last counts", err("first"), err("second"), "second", 0, 2},
      {"error after nothing", headers, err("second"), "second", 0, 2},
  };
  for (const auto& c : cases) {
    ScriptedPort port(Dialect::cisco_sg300);
    port.script.emplace("show ip igmp snooping groups", c.first);
    port.script.emplace("show bridge multicast address-table", c.second);
    auto r = read_multicast(port);
    if (c.error) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error();
      EXPECT_EQ(r->size(), c.entries) << c.name;
    }
    EXPECT_EQ(port.sent.size(), c.sent) << c.name;
  }
}

TEST(Reads, MulticastSendsEveryDialectsList) {
  const Names cisco = {"show ip igmp snooping groups", "show bridge multicast address-table"};
  const Names fastpath = {"show mac-address-table igmpsnooping"};
  const std::pair<Dialect, Names> cases[] = {
      {Dialect::cisco_cbs, cisco},
      {Dialect::cisco_cbs_lite, cisco},
      {Dialect::cisco_sg300, cisco},
      {Dialect::aruba_aos_s, {"show ip igmp groups"}},
      {Dialect::aruba_aos_cx, {"show ip igmp snooping groups"}},
      {Dialect::netgear_fastpath, fastpath},
      {Dialect::extreme_exos, {"show igmp group"}},
      {Dialect::extreme_voss, {"show ip igmp group"}},
      {Dialect::ubiquiti_edgeswitch, fastpath},
      {Dialect::ubiquiti_unifi, fastpath},
  };
  for (const auto& [d, want] : cases) {
    ScriptedPort port(d);
    // Nothing is scripted, so no command finds groups and every command in the dialect's list is
    // sent, in order, and the read still succeeds.
    auto r = read_multicast(port);
    ASSERT_TRUE(r);
    EXPECT_EQ(port.commands(), want) << config::dialect_id(d);
    for (const auto& s : port.sent) EXPECT_EQ(s.timeout, 60s);
  }
}

// A `show vlan` table with VLANs 1, 10 and 20 below the dashes.
const char* show_vlan =
    "Vlan Name Ports Type Authorization\n"
    "---- ---- ----- ---- -------------\n"
    " 1    1   gi1-4  Default Required\n"
    " 10   AV  gi5    static  Required\n"
    " 20   Ctl gi6    static  Required\n";

TEST(Reads, QuerierPerVlanOnCisco) {
  ScriptedPort port(Dialect::cisco_cbs);
  port.script.emplace("show vlan", std::string(show_vlan));
  port.script.emplace("show ip igmp snooping interface 1",
                      std::string("IGMP Snooping is enabled\nIGMP Snooping Querier is enabled\n"));
  port.script.emplace("show ip igmp snooping interface 10", std::string("% VLAN 10 has no snooping\n"));
  port.script.emplace("show ip igmp snooping interface 20", std::string("Nothing here\n"));
  // `show vlan` comes first, then the per-VLAN template with each id in place of `{}`. VLANs 10
  // and 20 give no labels and so no row, but their output still goes into `raw`.
  auto r = read_querier(port);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->command, "show ip igmp snooping interface <vlan>");
  EXPECT_EQ(r->headers, (Names{"VLAN", "Snooping", "Querier"}));
  EXPECT_EQ(r->rows, (std::vector<Names>{{"1", "enabled", "enabled"}}));
  // `raw` joins each command, a newline, its output, then two newlines; the outputs already end in
  // a newline, so three follow each of them.
  EXPECT_EQ(r->raw,
            "show ip igmp snooping interface 1\nIGMP Snooping is enabled\nIGMP Snooping Querier is enabled\n\n\n"
            "show ip igmp snooping interface 10\n% VLAN 10 has no snooping\n\n\n"
            "show ip igmp snooping interface 20\nNothing here\n\n\n");
  EXPECT_EQ(port.commands(), (Names{"show vlan", "show ip igmp snooping interface 1",
                                    "show ip igmp snooping interface 10", "show ip igmp snooping interface 20"}));
  for (const auto& s : port.sent) {
    EXPECT_EQ(s.timeout, 60s);
    EXPECT_FALSE(s.confirm);
  }
}

TEST(Reads, QuerierFallsBackToTheQuerierCommand) {
  ScriptedPort port(Dialect::cisco_cbs_lite);
  port.script.emplace("show vlan", std::string(show_vlan));
  const std::string table = "Vlan  Querier\n----  -------\n1     10.0.0.1\n";
  port.script.emplace("show ip igmp snooping querier", table);
  auto r = read_querier(port);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->command, "show ip igmp snooping querier");
  EXPECT_EQ(r->raw, table);
  EXPECT_EQ(r->headers, (Names{"Vlan", "Querier"}));
  EXPECT_EQ(r->rows, (std::vector<Names>{{"1", "10.0.0.1"}}));
  // None of the three per-VLAN commands yields a row, so the querier command is sent last: 1 + 3 +
  // 1 = 5. The result then holds that command and its raw text.
  EXPECT_EQ(port.sent.size(), 5u);
  EXPECT_EQ(port.sent.back().command, "show ip igmp snooping querier");
}

TEST(Reads, QuerierFailuresEndTheCall) {
  struct Case {
    const char* failing;
  } cases[] = {{"show vlan"}, {"show ip igmp snooping interface 10"}, {"show ip igmp snooping querier"}};
  for (const auto& c : cases) {
    ScriptedPort port(Dialect::cisco_cbs);
    port.script.emplace("show vlan", std::string(show_vlan));
    // `insert_or_assign` lets the first case replace the scripted `show vlan` with its time-out.
    // For the per-VLAN command, VLAN 1 is asked first and refused; for the querier command, all
    // three VLANs are refused first.
    port.script.insert_or_assign(c.failing, timed_out(c.failing));
    auto r = read_querier(port);
    ASSERT_FALSE(r) << c.failing;
    EXPECT_EQ(r.error(), timed_out(c.failing).message);
  }
}

TEST(Reads, QuerierOtherDialectsAskOnce) {
  for (auto d : all_dialects) {
    const auto& cs = dialect_commands(d);
    // Dialects with a per-VLAN template are covered by the tests above.
    if (cs.igmp_per_vlan) continue;
    ScriptedPort port(d);
    port.script.emplace(std::string(cs.igmp_querier), std::string("Vlan 10 :\nQuerier Address : 10.0.0.1\n"));
    auto r = read_querier(port);
    ASSERT_TRUE(r);
    // Exactly one command is sent, and its `Vlan 10 :` section gives the two headers.
    EXPECT_EQ(port.commands(), Names{std::string(cs.igmp_querier)});
    EXPECT_EQ(r->headers, (Names{"VLAN", "Querier Address"}));
    // Output no layout fits is still a table: no headers, no rows.
    ScriptedPort plain(d);
    plain.script.emplace(std::string(cs.igmp_querier), std::string("querier is on\n"));
    auto p = read_querier(plain);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->raw, "querier is on\n");
    EXPECT_TRUE(p->headers.empty() && p->rows.empty());
  }
}

TEST(Reads, PortConfigListingThenRunningConfig) {
  for (auto d : all_dialects) {
    const auto& cs = dialect_commands(d);
    ScriptedPort port(d);
    // The listing names only `gi1/0/1`, so `gi1/0/2` from the config is filtered out.
    port.script.emplace(std::string(cs.interfaces), std::string("Port Type\ngi1/0/1 1G\n"));
    port.script.emplace(std::string(cs.running_config),
                        std::string("interface gi1/0/1\n switchport access vlan 10\ninterface gi1/0/2\n shutdown\n"));
    auto r = read_port_config(port);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->names, Names{"gi1/0/1"});
    ASSERT_EQ(r->ports.size(), 1u);
    EXPECT_EQ(r->ports[0].vlan, 10);
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(port.sent[0].command, cs.interfaces);
    EXPECT_EQ(port.sent[0].timeout, 60s);
    EXPECT_EQ(port.sent[1].command, cs.running_config);
    // The listing is sent first with the 60 s show timeout, then the running config with its 120 s
    // timeout.
    EXPECT_EQ(port.sent[1].timeout, 120s);
  }
  ScriptedPort failing(Dialect::cisco_cbs);
  // An empty listing does not stop the read: the running config is still asked for, and its
  // time-out is the error returned.
  failing.script.emplace("show interfaces status", std::string(""));
  failing.script.emplace("show running-config", timed_out("show running-config"));
  EXPECT_EQ(read_port_config(failing).error(), timed_out("show running-config").message);
  ScriptedPort no_listing(Dialect::cisco_cbs);
  no_listing.script.emplace("show interfaces status", err("Not connected to a switch."));
  EXPECT_EQ(read_port_config(no_listing).error(), "Not connected to a switch.");
  // An error on the listing ends the read before the running config is sent.
  EXPECT_EQ(no_listing.sent.size(), 1u);
}

}  // namespace
}  // namespace tv::drivers
