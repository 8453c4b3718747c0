// The read commands through the dispatcher and a real session over a
// pseudo-terminal to the scripted fake switch, answering with captures.

#include <gtest/gtest.h>

#include <fstream>

#include "lib/test_support.hpp"
#include "session/connect.hpp"
#include "session/fake_switch_harness.hpp"
#include "session/session_support.hpp"
#include "source_dir.hpp"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Resolves a recorded switch output under the source tree's captures fixtures.
fs::path capture(const std::string& rel) {
  return fs::path(tv::testing::source_dir()) / "tests/fixtures/captures" / rel;
}

class ReadsOverSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the Xs in place, so each test gets its own directory; a failed ASSERT here
    // stops the test before it runs.
    char tmpl[] = "/tmp/tv-reads-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The session is ended before the fake switch it talks to is destroyed. remove_all with an
    // error_code reports a failure there instead of throwing out of TearDown.
    session::disconnect(state_);
    sw_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Builds the "command=file" text that the fake switch takes after --output as the answer to that
  // command.
  std::string output(const std::string& command, const fs::path& file) { return command + "=" + file.string(); }
  // Writes `text` to a file named `name` in the test directory first, for outputs that have no
  // capture file.
  std::string output(const std::string& command, const std::string& name, const std::string& text) {
    auto p = dir_ / name;
    std::ofstream(p) << text;
    return output(command, p);
  }

  // Ends any earlier session and fake first, so calling start again, once per dialect, replaces
  // both. Each entry of `args` is preceded by its own --output flag.
  void start(config::Dialect d, std::vector<std::string> args) {
    session::disconnect(state_);
    sw_.reset();
    std::vector<std::string> all{"--dialect", std::string(config::dialect_id(d))};
    for (auto& a : args) {
      all.push_back("--output");
      all.push_back(a);
    }
    sw_ = std::make_unique<testing::FakeSwitch>(all);
    ASSERT_FALSE(sw_->path().empty());
    auto r = session::connect(state_, testing::serial_request(*sw_, d), sink_.sink(), testing::quick_options());
    ASSERT_TRUE(r) << r.error();
  }

  json::OJson read(const std::string& command, json::Json args = json::Json::object()) {
    // A 60 second limit per read. A missing answer or an error is recorded as a failure, and a
    // default OJson is returned in its place.
    auto out = testing::call(services_, command, std::move(args), std::chrono::seconds(60));
    EXPECT_TRUE(out.answered) << command;
    EXPECT_TRUE(out.result) << command << ": " << out.result.error();
    return out.result ? *out.result : json::OJson();
  }

  void reads_return_their_records(config::Dialect dialect);

  fs::path dir_;
  session::AppState state_;
  testing::RecordingHandle handle_;
  lib::Services services_{handle_, &state_};
  testing::RecordingSink sink_;
  std::unique_ptr<testing::FakeSwitch> sw_;
};

TEST_F(ReadsOverSerial, CiscoReadsReturnTheirRecords) {
  // One fixture serves all three dialects: each pass starts a new fake switch and session through
  // start.
  for (auto dialect : {config::Dialect::cisco_cbs, config::Dialect::cisco_cbs_lite, config::Dialect::cisco_sg300}) {
    SCOPED_TRACE(std::string(config::dialect_id(dialect)));
    reads_return_their_records(dialect);
  }
}

void ReadsOverSerial::reads_return_their_records(config::Dialect dialect) {
  // Four outputs come from recorded captures. The IGMP groups and the querier state for VLAN 222
  // are written inline, so their parsed values can be checked against the text shown here.
  start(dialect,
        {output("show mac address-table",
                capture("ntc-templates/cisco_s300/show_mac_address-table/cisco_s300_show_mac_address-table.raw")),
         output("show arp", capture("napalm-s350/test_get_arp_table/CBS350-24P-4G/show_arp.txt")),
         output("show ip igmp snooping groups", "groups.txt",
                "Vlan   IP Address      Querier   Ports\n"
                "----  -------------   -------  ----------\n"
                "1     239.255.255.250  Yes     gi3\n"
                "20    239.1.1.1        Yes     gi4,gi5\n"),
         output("show vlan", capture("ntc-templates/cisco_s300/show_vlan/cisco_s300_show_vlan_1.raw")),
         output("show ip igmp snooping interface 222", "q222.txt",
                "IGMP Snooping is enabled\nIGMP Snooping Querier is enabled\nIGMP Snooping Querier version: 2\n"),
         output("show interfaces status",
                capture("ntc-templates/cisco_s300/show_interfaces_status/cisco_s300_show_interfaces_status.raw")),
         output("show running-config", capture("napalm-s350/test_get_config/SG300-10/show_running_config.txt"))});

  auto mac = read("read_mac_table");
  // The capture yields 13 entries; only the second one is checked field by field.
  ASSERT_EQ(mac.size(), 13u);
  EXPECT_EQ(json::dump(mac[1]), R"({"vlan":300,"mac":"00:1d:9c:a1:46:86","port":"gi7","kind":"dynamic"})");

  auto arp = read("read_arp");
  EXPECT_EQ(json::dump(arp), R"([{"ip":"10.7.3.5","mac":"00:2d:b9:58:4e:1d","vlan":11,"interface":"gi19"}])");

  auto groups = read("read_multicast");
  EXPECT_EQ(json::dump(groups), R"([{"vlan":1,"group":"239.255.255.250","ports":["gi3"]},)"
                                R"({"vlan":20,"group":"239.1.1.1","ports":["gi4","gi5"]}])");

  auto querier = read("read_querier");
  // The three inline lines for VLAN 222 become one row: both states "enabled" and querier version
  // "2". The command is reported as a template with <vlan> in place of the number.
  EXPECT_EQ(querier["command"], "show ip igmp snooping interface <vlan>");
  EXPECT_EQ(json::dump(querier["headers"]), R"(["VLAN","Snooping","Querier","Querier version"])");
  EXPECT_EQ(json::dump(querier["rows"]), R"([["222","enabled","enabled","2"]])");

  auto ports = read("read_port_config");
  // names counts 28 ports, while ports lists only three entries, gi1, gi2 and gi5, in that order.
  EXPECT_EQ(ports["names"].size(), 28u);
  EXPECT_EQ(json::dump(ports["ports"]),
            R"([{"name":"gi1","description":"test1","qosTrust":false,"shutdown":false},)"
            R"({"name":"gi2","description":"test2","qosTrust":false,"shutdown":false},)"
            R"({"name":"gi5","description":"test5","qosTrust":false,"shutdown":false}])");
}

TEST_F(ReadsOverSerial, NotConnected) {
  // start was never called, so there is no session, and every read gives the same refusal.
  for (const char* c : {"read_mac_table", "read_arp", "read_multicast", "read_querier", "read_port_config"}) {
    auto out = testing::call(services_, c, json::Json::object());
    ASSERT_TRUE(out.answered) << c;
    ASSERT_FALSE(out.result) << c;
    EXPECT_EQ(out.result.error(), "Not connected to a switch.") << c;
  }
}

TEST_F(ReadsOverSerial, ScanSubnetRefusesBadArguments) {
  // A /8 lies outside /22 to /30 and is refused. With no cidr at all, the dispatcher's missing-key
  // error comes before any range check.
  auto out = testing::call(services_, "scan_subnet", json::Json::parse(R"({"cidr":"10.0.0.0/8"})"));
  ASSERT_TRUE(out.answered);
  EXPECT_EQ(out.result.error(), "Pick a subnet between /22 and /30.");
  auto missing = testing::call(services_, "scan_subnet", json::Json::object());
  EXPECT_EQ(missing.result.error(), "command scan_subnet missing required key cidr");
}

}  // namespace
}  // namespace tv
