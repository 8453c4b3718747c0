// Characters outside ASCII through the read and apply commands, over the
// serial line (a pseudo-terminal), telnet (busybox telnetd) and SSH (OpenSSH's
// sshd), from a fake switch that writes every byte by itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/peer_switch.hpp"
#include "lib/test_support.hpp"
#include "session/session_support.hpp"

namespace tv {
namespace {

using json::Json;
namespace fs = std::filesystem;

// The description text for gi1 and the text the apply sends for port 3; it holds multi-byte UTF-8
// sequences of two, three and four bytes.
const std::string kText = "B\xC3\xBChne R\xC3\xA9gie \xE2\x80\x93 Saal \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x9A";
const std::string kVlanName = "R\xC3\xA9gie \xE6\x97\xA5\xE6\x9C\xAC";
// The UTF-8 encoding of U+FFFD, the replacement character expected wherever the switch sent bytes
// that do not decode.
const std::string kFffd = "\xEF\xBF\xBD";

// An invalid byte, a cut sequence followed by ASCII, and a surrogate.
const std::string kBadBytes = "x\xFFy \xC3(z) \xED\xA0\x80!";
// The decoding kBadBytes is expected to get: the lone invalid byte becomes one U+FFFD, the cut
// two-byte lead becomes one and the "(" after it is kept, and each of the surrogate's three bytes
// becomes its own U+FFFD, for five in all.
const std::string kBadText = "x" + kFffd + "y " + kFffd + "(z) " + kFffd + kFffd + kFffd + "!";

// What the fake switch answers to "show running-config", carrying the valid text, the VLAN name
// and the undecodable bytes on gi2.
const std::string kRunning =
    "hostname switch\n"
    "!\n"
    "interface vlan 20\n"
    " name " + kVlanName + "\n"
    "!\n"
    "interface gi1\n"
    " description " + kText + "\n"
    "!\n"
    "interface gi2\n"
    " description " + kBadBytes + "\n"
    " switchport access vlan 20\n"
    "!\n";

const std::string kInterfaces =
    "Port     Type         Duplex  Speed Neg      ctrl State       Pressure Mode\n"
    "-------- ------------ ------  ----- -------- ---- ----------- -------- -------\n"
    "gi1      1G-Copper    Full    100   Enabled  Off  Up          Disabled Off\n"
    "gi2      1G-Copper    Full    100   Enabled  Off  Up          Disabled Off\n";

// The running configuration as read: decoded, with the switch's line ends,
// less the line feed before the prompt.
std::string running_as_read() {
  std::string out;
  std::size_t at = 0;
  std::string text = kRunning;
  // Only gi2's description holds kBadBytes, so a single replacement turns the raw text into the
  // decoded one.
  text.replace(text.find(kBadBytes), kBadBytes.size(), kBadText);
  // Each line, including the last, gets "\r\n" in place of "\n".
  for (auto nl = text.find('\n'); nl != std::string::npos; at = nl + 1, nl = text.find('\n', at))
    out += text.substr(at, nl - at) + "\r\n";
  // Drops the final "\n", so the expected text ends in "\r".
  out.pop_back();
  return out;
}

using testing::Peer;

// The fake switch, writing a byte at a time, behind the peer under test.
class TextOverPeers : public ::testing::TestWithParam<Peer> {
 protected:
  void SetUp() override {
    // Lets other users read and enter the folder, so a peer process under another user can reach
    // the output files.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    testing::write_file(dir_ / "running.txt", kRunning);
    testing::write_file(dir_ / "interfaces.txt", kInterfaces);
    // The fake switch writes each byte alone, 1 ms apart, and answers the two show commands from
    // the files written above.
    std::vector<std::string> args = {"--dialect", "cisco-cbs", "--split", "--byte-delay-ms", "1", "--no-captures",
                                     "--output", "show running-config=" + (dir_ / "running.txt").string(),
                                     "--output", "show interfaces status=" + (dir_ / "interfaces.txt").string()};
    handle_ = std::make_unique<testing::RecordingHandle>(dir_ / "data");
    services_ = std::make_unique<lib::Services>(lib::Services{*handle_, &state_});
    peer_ = std::make_unique<testing::PeerSwitch>(GetParam(), args, dir_.path());
    // A peer that cannot be started here skips the test instead of failing it.
    if (!peer_->skip.empty()) GTEST_SKIP() << peer_->skip;
    req_ = peer_->request();
  }

  void TearDown() override {
    // Disconnects before the peer is torn down, even after a failed test, and before checking that
    // the pumps have ended.
    if (services_) testing::call(*services_, "disconnect", Json::object());
    testing::pumps_ended();
    peer_.reset();
  }

  Result<json::OJson> call(const std::string& command, Json args = Json::object()) {
    // The long wait leaves room for output that arrives one byte per millisecond.
    auto out = testing::call(*services_, command, std::move(args), std::chrono::seconds(120));
    EXPECT_TRUE(out.answered) << command;
    return out.result;
  }

  // Everything the terminal was sent, in order.
  std::string terminal() const {
    std::string all;
    for (const auto& [name, payload] : handle_->events())
      if (name == "terminal-data") all += payload.get<std::string>();
    return all;
  }

  testing::TempDir dir_;
  session::AppState state_;
  std::unique_ptr<testing::RecordingHandle> handle_;
  std::unique_ptr<lib::Services> services_;
  Json req_;
  std::unique_ptr<testing::PeerSwitch> peer_;
};

TEST_P(TextOverPeers, ReadsAndTheBackupHoldTheSwitchsCharacters) {
  auto connected = call("connect", {{"req", req_}});
  ASSERT_TRUE(connected) << connected.error();
  const std::string expected = running_as_read();

  auto running = call("read_running_config");
  ASSERT_TRUE(running) << running.error();
  EXPECT_EQ(running->get<std::string>(), expected);

  auto ports = call("read_port_config");
  ASSERT_TRUE(ports) << ports.error();
  // gi1 has no switchport line, so it carries no mode or VLAN; gi2 carries access mode and VLAN
  // 20, whose name comes from the vlan interface.
  EXPECT_EQ(json::dump(*ports),
            R"({"names":["gi1","gi2"],"ports":[{"name":"gi1","description":")" + kText +
                R"(","qosTrust":false,"shutdown":false},{"name":"gi2","description":")" + kBadText +
                R"(","mode":"access","vlan":20,"qosTrust":false,"shutdown":false}],"vlanNames":{"20":")" +
                kVlanName + R"("}})");

  Json doc = {{"schema", "network-tool/config@1"},
              {"ports", Json::array({Json{{"range", "3"}, {"description", kText}}})}};
  // With save false and a fixed stamp, only one description line for port 3 is sent, after a
  // backup of the running configuration.
  auto applied = call("apply_config", {{"config", doc}, {"save", false}, {"stamp", "20261216-0415"}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE((*applied)["failedCommand"].is_null()) << json::dump(*applied);
  EXPECT_EQ((*applied)["sent"], (*applied)["total"]);
  // The backup file must hold the same decoded text the read returned.
  EXPECT_EQ(testing::read_file((*applied)["backupPath"].get<std::string>()), expected);

  // The terminal was sent the same text as the three reads captured, and no
  // other replacement character.
  const std::string shown = terminal();
  // Three captures of the running configuration reach the terminal: the direct read, the port
  // read, and the apply's backup.
  EXPECT_EQ(testing::count(shown, expected), 3u);
  // The expected text holds five U+FFFD, so the terminal must show exactly fifteen and no others.
  EXPECT_EQ(testing::count(shown, kFffd), 3 * testing::count(expected, kFffd));
  EXPECT_NE(shown.find("description \"" + kText + "\""), std::string::npos) << "the echo of the apply's line";
}

// Runs each test once over the serial line, telnet and SSH, with peer_name naming each instance.
INSTANTIATE_TEST_SUITE_P(Peers, TextOverPeers, ::testing::Values(Peer::serial, Peer::telnet, Peer::ssh),
                         testing::peer_name);

}  // namespace
}  // namespace tv
