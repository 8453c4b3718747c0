// Connect, log in and run commands over telnet (busybox telnetd) and SSH
// (OpenSSH's sshd), with the scripted fake switch behind the daemon.

#include <gtest/gtest.h>
#include <unistd.h>

#include "session/connect.hpp"
#include "session/runner.hpp"
#include "session/session_support.hpp"
#include "transport/net_peers.hpp"
#include "transport/ssh.hpp"

namespace tv::session {
namespace {

using namespace tv::testing;

const std::string kSshPassword = "Tv-test-pw-2";

// The daemons run their login program without arguments: a wrapper holds them.
std::filesystem::path fake_switch_wrapper(const TempDir& dir, const std::string& args) {
  auto path = dir / "fake-switch";
  write_file(path, "#!/bin/sh\nexec /usr/bin/python3 " + source_dir() + "/tests/fixtures/fake_switch.py --lifetime 60 " +
                       args + "\n",
             true);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  return path;
}

// busybox telnetd on a free loopback port, with the fake switch run with
// `args` behind it.
struct TelnetSwitch {
  TelnetSwitch(const TempDir& dir, const std::string& args)
      : port(free_port()),
        telnetd({"/bin/busybox", "telnetd", "-F", "-b", "127.0.0.1", "-p", std::to_string(port), "-l",
                 fake_switch_wrapper(dir, args).string()}) {}

  ConnectRequest request() const {
    ConnectRequest req;
    req.transport.kind = transport::TransportKind::telnet;
    req.transport.host = "127.0.0.1";
    req.transport.tcp_port = port;
    req.user = "admin";
    req.password = "secret";
    return req;
  }

  const std::uint16_t port;
  Process telnetd;
};

void expect_session_works(AppState& state, RecordingSink& sink, const ConnectRequest& req) {
  auto r = connect(state, req, sink.sink());
  ASSERT_TRUE(r) << r.error() << "\n" << sink.data();
  EXPECT_EQ(r->prompt, "switch#");
  auto s = state.current_session();
  ASSERT_TRUE(s);
  auto out = run_command(**s, "show numbers", std::chrono::seconds(30), false);
  ASSERT_TRUE(out) << out.error();
  EXPECT_NE(out->find("000001 output line of show numbers"), std::string::npos);
  EXPECT_NE(out->find("000200 output line of show numbers"), std::string::npos);
  auto again = run_command(**s, "show numbers", std::chrono::seconds(30), false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *out);
  // The switch ends the connection in the middle of a read: that read and
  // the next command end with "Not connected", not with their time-outs.
  auto dropped = run_command(**s, "show running-config", std::chrono::seconds(120), false);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error(), "Not connected");
  EXPECT_TRUE(sink.wait_closed(std::chrono::seconds(5)));
  auto after = run_command(**s, "show numbers", std::chrono::seconds(60), false);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), "Not connected");
  disconnect(state);
}

TEST(NetConnect, TelnetLoginAndCommands) {
  if (!std::filesystem::exists("/bin/busybox")) GTEST_SKIP() << "busybox-static is not installed";
  TempDir dir;
  TelnetSwitch sw(dir, "--dialect cisco-cbs --generate 'show numbers=200' --drop-on 'show running-config'");
  ASSERT_TRUE(wait_port(sw.port));
  const auto req = sw.request();
  AppState state;
  RecordingSink sink;
  expect_session_works(state, sink, req);
}

// Over telnet, from a switch that echoes a byte at a time: descriptions that
// read like questions or a pager prompt reach it as typed and nothing more;
// the copy's own question is still answered.
TEST(NetConnect, TelnetEchoInPiecesIsNeverAnswered) {
  if (!std::filesystem::exists("/bin/busybox")) GTEST_SKIP() << "busybox-static is not installed";
  TempDir dir;
  const auto log = dir / "received.log";
  TelnetSwitch sw(
      dir, "--dialect cisco-cbs --split --byte-delay-ms 1 --reply-delay-ms 100 --log " + log.string());
  ASSERT_TRUE(wait_port(sw.port));
  const auto req = sw.request();
  AppState state;
  RecordingSink sink;
  auto r = connect(state, req, sink.sink());
  ASSERT_TRUE(r) << r.error() << "\n" << sink.data();
  auto s = state.current_session();
  ASSERT_TRUE(s);
  const std::vector<std::string> lines = {
      "configure terminal", "interface gi1/0/1", "description \"Stage (yes/no) spare\"",
      "description \"Proceed? AV\"", "description \"Are you sure [confirm] (y/n)\"",
      "description \"--More-- Press any key to continue\"", "exit", "interface vlan 20",
      "name \"continue? AV\"", "end", "copy running-config startup-config"};
  for (const auto& line : lines) {
    auto out = run_command(**s, line, std::chrono::seconds(30), true);
    ASSERT_TRUE(out) << line << ": " << out.error();
  }
  // The fake logs a read before it answers it: after the copy's prompt the
  // log holds everything sent.
  std::string got;
  for (const auto& rec : read_received_log(log)) got += rec.bytes;
  const auto from = got.find("configure terminal");
  ASSERT_NE(from, std::string::npos) << got;
  got.erase(0, from);
  // Telnet sends a line's CR as CR NUL.
  std::erase(got, '\0');
  std::string expected;
  for (const auto& line : lines) expected += line + "\r";
  EXPECT_EQ(got, expected + "Y");
  disconnect(state);
}

// Over telnet, a switch that floods the login or a command's answer: the
// limit's error, and after a flooded command the session goes on.
TEST(NetConnect, TelnetFloodsEndAtTheCaptureLimit) {
  if (!std::filesystem::exists("/bin/busybox")) GTEST_SKIP() << "busybox-static is not installed";
  struct Case {
    const char* what;
    std::string args;
  };
  const Case cases[] = {
      {"login", "--flood-login"},
      {"command", "--flood 'show mac address-table=3' --generate 'show numbers=3'"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    TelnetSwitch sw(dir, "--dialect cisco-cbs " + k.args);
    ASSERT_TRUE(wait_port(sw.port));
    const auto req = sw.request();
    ConnectOptions options;
    options.capture_limit = std::size_t{1} << 20;
    AppState state;
    RecordingSink sink;
    auto r = connect(state, req, sink.sink(), options);
    if (std::string(k.what) == "login") {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(),
                "The switch sent more than 1 MiB during the login without stopping at a login prompt.");
      continue;
    }
    ASSERT_TRUE(r) << r.error() << "\n" << sink.data();
    auto s = state.current_session();
    ASSERT_TRUE(s);
    auto flooded = run_command(**s, "show mac address-table", std::chrono::seconds(60), false);
    ASSERT_FALSE(flooded);
    EXPECT_EQ(flooded.error(),
              "The switch sent more than 1 MiB in answer to `show mac address-table`; the command was abandoned.");
    // The rest of the flood and its prompt, before the next command.
    ASSERT_TRUE(eventually([&] { return sink.data().ends_with(flood_line(3 * 16384, "show mac address-table") + "switch#"); },
                           std::chrono::seconds(60)));
    auto next = run_command(**s, "show numbers", std::chrono::seconds(30), false);
    ASSERT_TRUE(next) << next.error();
    EXPECT_NE(next->find("000003 output line of show numbers"), std::string::npos);
    disconnect(state);
  }
}

TEST(NetConnect, SshLoginAndCommands) {
  if (::geteuid() != 0 || !std::filesystem::exists("/usr/sbin/sshd"))
    GTEST_SKIP() << "needs root and openssh-server: a test account is made for the password login";
  TempDir dir;
  const std::string account = "tvsess" + std::to_string(::getpid());
  ASSERT_EQ(run_quiet("useradd -M -N -d /nonexistent -s /bin/sh " + account), 0);
  struct Remove {
    std::string name;
    ~Remove() { run_quiet("userdel -f " + name); }
  } remove{account};
  ASSERT_EQ(run_quiet("echo '" + account + ":" + kSshPassword + "' | chpasswd"), 0);
  auto wrapper = fake_switch_wrapper(dir, "--dialect cisco-cbs --login none --generate 'show numbers=200' --drop-on 'show running-config'");
  ASSERT_EQ(run_quiet("ssh-keygen -q -N '' -t ed25519 -f " + (dir / "host").string()), 0);
  const auto port = free_port();
  write_file(dir / "sshd.conf", "ListenAddress 127.0.0.1:" + std::to_string(port) + "\nHostKey " + (dir / "host").string() +
                                    "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\nStrictModes no\n"
                                    "LogLevel QUIET\nForceCommand " + wrapper.string() + "\n");
  std::filesystem::create_directories("/run/sshd");
  Process sshd({"/usr/sbin/sshd", "-D", "-e", "-f", (dir / "sshd.conf").string()});
  ASSERT_TRUE(wait_port(port));

  transport::set_ssh_data_dir(dir / "data");
  ConnectRequest req;
  req.transport.kind = transport::TransportKind::ssh;
  req.transport.host = "127.0.0.1";
  req.transport.tcp_port = port;
  req.user = account;
  req.password = kSshPassword;
  AppState state;
  RecordingSink sink;
  expect_session_works(state, sink, req);
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "known_hosts"));
}

}  // namespace
}  // namespace tv::session
