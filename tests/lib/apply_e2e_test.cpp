// The apply through the dispatcher and a real session over a pseudo-terminal
// to the fake switch: what lands in the backup and what the switch receives.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "lib/test_support.hpp"
#include "session/fake_switch_harness.hpp"
#include "session/session.hpp"

namespace tv::lib {
namespace {

using json::Json;

TEST(ApplyEndToEnd, BacksUpThenSendsExactlyTheRenderedLines) {
  auto dir = std::filesystem::temp_directory_path() / ("tv-apply-e2e-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  testing::RecordingHandle handle(dir);
  session::AppState state;
  Services services{handle, &state};
  tv::testing::FakeSwitch sw({"--dialect", "cisco-cbs"});

  Json req = {{"transport", {{"kind", "serial"}, {"port", sw.path()}, {"baud", 9600}}},
              {"dialect", "cisco-cbs"},
              {"user", "admin"},
              {"password", "secret"},
              {"enablePassword", ""}};
  auto connected = testing::call(services, "connect", {{"req", req}});
  ASSERT_TRUE(connected.answered);
  ASSERT_TRUE(connected.result.ok()) << connected.result.error();

  auto running = testing::call(services, "read_running_config", Json::object());
  ASSERT_TRUE(running.result.ok()) << running.result.error();
  const std::string running_text = running.result->get<std::string>();
  ASSERT_NE(running_text.find("hostname"), std::string::npos);
  const std::size_t before = sw.received_bytes().size();

  // Routing, the port prefix and the queue numbers are written differently
  // for SG300 than for this session's dialect.
  Json doc = Json::parse(R"({
    "schema": "network-tool/config@1",
    "device": {"hostname": "lab-sw"},
    "global": {"ipRouting": true, "igmpSnooping": true},
    "vlans": [{"id": 20, "name": "Dante"}, {"id": 30, "name": "Video"}],
    "qos": {"dscpToQueue": {"46": 4}},
    "ports": [{"range": "1-2", "mode": "access", "vlan": 20}]
  })");
  auto applied = testing::call(services, "apply_config",
                               {{"config", doc}, {"save", true}, {"stamp", "20261216-0415"}});
  ASSERT_TRUE(applied.answered);
  ASSERT_TRUE(applied.result.ok()) << applied.result.error();
  const auto& r = *applied.result;

  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"backupPath", "sent", "total", "failedCommand", "error",
                                            "saved", "skipped"}));
  EXPECT_TRUE(r["failedCommand"].is_null());
  EXPECT_TRUE(r["saved"].get<bool>());

  const std::filesystem::path backup = r["backupPath"].get<std::string>();
  EXPECT_EQ(backup, dir / "backups" / "switch_before-write_20261216-0415.txt");
  std::ifstream in(backup, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), running_text);

  const std::vector<std::string> expected = {
      "show running-config", "configure terminal", "hostname lab-sw", "ip routing",
      "bridge multicast filtering", "ip igmp snooping", "vlan database", "vlan 20,30", "exit",
      "interface vlan 20", "name Dante", "exit", "interface vlan 30", "name Video", "exit",
      "qos basic", "qos trust dscp", "qos map dscp-queue 46 to 8", "interface range gi1/0/1-2",
      "switchport mode access", "switchport access vlan 20", "exit", "end",
      "copy running-config startup-config",
      // The answer to the copy's question carries no line end, so the next
      // command's text follows it directly.
      "Yshow running-config"};
  EXPECT_EQ(r["sent"].get<std::size_t>(), 20u);
  EXPECT_EQ(r["total"].get<std::size_t>(), 20u);

  // The switch logs what it reads before it answers, so once a later command
  // is answered everything the apply sent is in the log, and nothing came
  // between the two.
  auto later = testing::call(services, "read_running_config", Json::object());
  ASSERT_TRUE(later.result.ok()) << later.result.error();
  EXPECT_EQ(testing::split_at_cr(sw.received_bytes().substr(before)), expected);

  testing::call(services, "disconnect", Json::object());
  std::filesystem::remove_all(dir);
}

// A switch echoing a byte at a time gets exactly the rendered lines, whatever
// the descriptions, VLAN names and pool names say: words that read like a
// pager prompt or a question are the echo of a line, not the switch asking.
// The copy's own question is still answered.
TEST(ApplyEndToEnd, NamesThatReadLikeQuestionsAreSentAsTheyAre) {
  auto dir = std::filesystem::temp_directory_path() / ("tv-apply-echo-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "running.txt");
    f << "hostname switch\ninterface gi1/0/1\n description spare\nexit\n";
  }
  testing::RecordingHandle handle(dir / "data");
  session::AppState state;
  Services services{handle, &state};
  tv::testing::FakeSwitch sw({"--dialect", "cisco-cbs", "--split", "--byte-delay-ms", "1",
                              "--output", "show running-config=" + (dir / "running.txt").string()});

  Json req = {{"transport", {{"kind", "serial"}, {"port", sw.path()}, {"baud", 9600}}},
              {"dialect", "cisco-cbs"},
              {"user", "admin"},
              {"password", "secret"},
              {"enablePassword", ""}};
  auto connected = testing::call(services, "connect", {{"req", req}});
  ASSERT_TRUE(connected.answered);
  ASSERT_TRUE(connected.result.ok()) << connected.result.error();
  const std::size_t before = sw.received_bytes().size();

  const std::vector<std::string> texts = {
      "are you sure", "Are You Sure", "continue?", "Continue ?", "proceed?", "Proceed? AV",
      "(y/n)", "[Y/N]", "(yes/no)", "Stage (yes/no) spare", "[yes/no]", "[confirm]",
      "--More--", "-- MORE --", "More: <space>", "Press any key to continue",
      "press <SPACE> to continue"};
  Json doc = {{"schema", "network-tool/config@1"}, {"vlans", Json::array()},
              {"ports", Json::array()}, {"dhcp", {{"pools", Json::array()}}}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    doc["vlans"].push_back({{"id", 100 + i}, {"name", texts[i]}});
    doc["ports"].push_back({{"range", n}, {"description", texts[i]}});
    doc["ports"].push_back({{"range", std::to_string(i + 25)}, {"description", texts[i] + " spare"}});
    if (texts[i].find(' ') == std::string::npos)
      doc["dhcp"]["pools"].push_back({{"name", texts[i]}, {"network", "10." + n + ".0.0/24"}});
  }
  auto rendered = testing::call(services, "render_config",
                                {{"config", doc}, {"dialect", "cisco-cbs"}, {"save", true}});
  ASSERT_TRUE(rendered.result.ok()) << rendered.result.error();
  std::vector<std::string> expected = {"show running-config", "configure terminal"};
  for (const auto& line : (*rendered.result)["lines"])
    if (line.get<std::string>().rfind('!', 0) != 0) expected.push_back(line.get<std::string>());
  const std::size_t total = expected.size() - 2;
  expected.insert(expected.end(), {"end", "copy running-config startup-config", "Yshow running-config"});

  auto applied = testing::call(services, "apply_config",
                               {{"config", doc}, {"save", true}, {"stamp", "20261216-0415"}});
  ASSERT_TRUE(applied.answered);
  ASSERT_TRUE(applied.result.ok()) << applied.result.error();
  const auto& r = *applied.result;
  EXPECT_TRUE(r["failedCommand"].is_null()) << r.dump();
  EXPECT_TRUE(r["saved"].get<bool>());
  EXPECT_EQ(r["total"].get<std::size_t>(), total);
  EXPECT_EQ(r["sent"].get<std::size_t>(), total);

  auto later = testing::call(services, "read_running_config", Json::object());
  ASSERT_TRUE(later.result.ok()) << later.result.error();
  EXPECT_EQ(testing::split_at_cr(sw.received_bytes().substr(before)), expected);

  testing::call(services, "disconnect", Json::object());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tv::lib
