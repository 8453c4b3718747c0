/*
 * Tests the SSH transport against a scripted paramiko server, and a proxy, both run from one
 * Python script. The script's mode words pick how the server authenticates, stalls, floods or
 * drops, and the server writes what it saw to a log. ScriptedServer reads its port from the
 * process's first line of output and exposes that log. Each test opens through open_ssh and checks
 * both the transport's result and the server's log. The fixture skips without paramiko and gives
 * every test its own known_hosts.
 */
#include "transport/ssh.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <future>
#include <memory>

#include "transport/flood.hpp"
#include "transport/net_peers.hpp"

namespace tv::transport {
namespace {

using namespace tv::testing;

const char* kPython = "/usr/bin/python3";

// This is true only when python3 can import paramiko, meaning the command exits with 0.
bool have_paramiko() { return run_quiet(std::string(kPython) + " -c 'import paramiko'") == 0; }

std::string peer_script() { return source_dir() + "/tests/transport/ssh_peer.py"; }

// Uses ssh-keygen quietly with an empty passphrase.
void make_key(const std::filesystem::path& path, const std::string& type) {
  ASSERT_EQ(run_quiet("ssh-keygen -q -N '' -t " + type + " -f " + path.string()), 0);
}

// A scripted SSH server (paramiko) with its host key and a log of what it saw.
class ScriptedServer {
 public:
  // An existing key file is reused, so servers made under the same name in one test present the
  // same host key.
  ScriptedServer(const TempDir& dir, const std::string& name, std::vector<std::string> modes,
                 const std::string& key_type = "ed25519")
      : key_(dir / (name + ".key")), log_(dir / (name + ".log")) {
    if (!std::filesystem::exists(key_)) make_key(key_, key_type);
    std::vector<std::string> argv = {kPython, peer_script(), "server", key_.string(), log_.string()};
    argv.insert(argv.end(), modes.begin(), modes.end());
    proc_.emplace(argv, true);
    // The first line the script prints is its listening port, and std::stoi throws if that line is
    // not a number.
    port_ = static_cast<std::uint16_t>(std::stoi(proc_->first_line()));
  }
  std::uint16_t port() const { return port_; }
  std::string log() const { return read_file(log_); }

 private:
  std::filesystem::path key_, log_;
  std::optional<Process> proc_;
  std::uint16_t port_ = 0;
};

class Proxy {
 public:
  // The proxy forwards to target and applies rule to the traffic. stall() sends the running proxy
  // the line "stall".
  Proxy(std::uint16_t target, const std::string& rule)
      : proc_({kPython, peer_script(), "proxy", std::to_string(target), rule}, true) {
    port_ = static_cast<std::uint16_t>(std::stoi(proc_.first_line()));
  }
  std::uint16_t port() const { return port_; }
  void stall() { proc_.say("stall\n"); }

 private:
  Process proc_;
  std::uint16_t port_ = 0;
};

class SshScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_paramiko()) GTEST_SKIP() << "python3-paramiko is not installed";
    // The data folder is not created beforehand, so opening has to create it.
    settings.known_hosts = dir / "data" / "known_hosts";
    settings.connect_timeout = 10s;
  }
  // Logs in as admin, with "secret" as the default password.
  Result<Transport> open(std::uint16_t port, const std::string& password = "secret") {
    return open_ssh("127.0.0.1", port, "admin", password, settings);
  }
  TempDir dir;
  SshSettings settings;
};

TEST_F(SshScripted, NoneAuthenticationSendsNoPassword) {
  ScriptedServer server(dir, "s", {"none"});
  auto t = open(server.port());
  ASSERT_TRUE(t) << t.error();
  EXPECT_NE(collect(t->output, contains("hello")).text.find("hello"), std::string::npos);
  t->close();
  EXPECT_TRUE(output_ends(t->output, 2s));
  const auto log = server.log();
  // The server accepted "none" authentication, so its log must show no password at all. The pty
  // request must be vt100 at 200 by 50.
  EXPECT_NE(log.find("none admin"), std::string::npos);
  EXPECT_EQ(log.find("password"), std::string::npos) << log;
  EXPECT_NE(log.find("pty vt100 200 50 0 0"), std::string::npos) << log;
}

TEST_F(SshScripted, PasswordAfterNoneAndEcho) {
  ScriptedServer server(dir, "s", {"password"});
  auto t = open(server.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_NE(collect(t->output, contains("hello")).text.find("hello"), std::string::npos);
  ASSERT_TRUE(t->writer.send("show vlan\r"));
  // The server echoes the command back to the output.
  EXPECT_NE(collect(t->output, contains("show vlan")).text.find("show vlan\r"), std::string::npos);
  EXPECT_NE(server.log().find("password admin secret"), std::string::npos);
  t->close();
}

// first_answer is a string that a successful case expects in the server's log.
struct KbdCase {
  std::vector<std::string> modes;
  bool succeeds;
  std::string first_answer;
};

// Every case signs in with the password "wrong". kbd=1 and kbd=5 succeed, and kbd=6 fails with the
// login-failed text.
TEST_F(SshScripted, KeyboardInteractiveRounds) {
  const std::vector<KbdCase> cases = {
      {{"kbd=1"}, true, "kbd-answer admin,wrong"},
      {{"kbd=5"}, true, "kbd-answer admin,wrong"},
      {{"kbd=6"}, false, ""},
      {{"kbd=1", "kbd-caps"}, true, "kbd-answer admin,wrong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modes.back());
    ScriptedServer server(dir, "kbd", c.modes);
    auto t = open(server.port(), "wrong");
    if (c.succeeds) {
      ASSERT_TRUE(t) << t.error();
      EXPECT_NE(server.log().find(c.first_answer), std::string::npos) << server.log();
      t->close();
    } else {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error(), "SSH login failed: check the username and password.");
    }
  }
}

// The server drops the connection after rejecting the password. Its log must show a second
// connection and a keyboard-interactive answer carrying the password.
TEST_F(SshScripted, ReconnectsWhenTheServerDropsAfterARejectedPassword) {
  ScriptedServer server(dir, "s", {"reject-disconnect"});
  auto t = open(server.port());
  ASSERT_TRUE(t) << t.error();
  const auto log = server.log();
  EXPECT_NE(log.find("connection 2"), std::string::npos) << log;
  EXPECT_NE(log.find("kbd-answer admin,secret"), std::string::npos) << log;
  t->close();
}

struct StallCase {
  std::vector<std::string> modes;
  std::string password;
  std::string stalled_at;  // empty: the server answers throughout
  std::string error;
};

// Each stalling server would hold the sign-in until the test ends; only the
// sign-in's own limit can give the stopped-answering text. The cases run side
// by side.
TEST_F(SshScripted, AServerThatStopsAnsweringEndsTheSignInAtItsLimit) {
  // These are the two fixed texts, one for a stall before the shell is requested and one for a
  // stall after that point.
  const std::string login = "The switch stopped answering during the SSH login.";
  const std::string shell = "The switch stopped answering while the SSH shell was being opened.";
  const std::vector<StallCase> cases = {
      {{"stall=none"}, "secret", "none", login},
      {{"stall=password"}, "secret", "password", login},
      {{"stall=kbd-answer"}, "secret", "kbd-answer", login},
      {{"none", "stall=channel"}, "secret", "channel", shell},
      {{"none", "stall=pty"}, "secret", "pty", shell},
      {{"none", "stall=shell"}, "secret", "shell", shell},
      {{"password"}, "wrong", "", "SSH login failed: check the username and password."},
      // The reconnect after a dropped connection is part of the sign-in.
      {{"reject-disconnect", "mute-again"}, "secret", "", "Timed out connecting to 127.0.0.1:{port}"},
  };
  settings.login_timeout = 3s;
  // Longer than any peer lives, so that only the sign-in's limit ends a reconnect.
  settings.connect_timeout = 120s;
  // The servers stay alive until every result has been collected. unique_ptr keeps each server in
  // place while the vector grows.
  std::vector<std::unique_ptr<ScriptedServer>> servers;
  std::vector<std::future<Result<Transport>>> opens;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    servers.push_back(std::make_unique<ScriptedServer>(dir, "stall" + std::to_string(i), cases[i].modes));
    SshSettings own = settings;
    // Each case gets its own known_hosts, so the concurrent sign-ins never share one file.
    own.known_hosts = dir / ("stall" + std::to_string(i)) / "known_hosts";
    // The settings, port and password are captured by value, so each thread owns what it uses.
    opens.push_back(std::async(std::launch::async, [own, port = servers.back()->port(), pw = cases[i].password] {
      return open_ssh("127.0.0.1", port, "admin", pw, own);
    }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.modes.back());
    // get() blocks until that case's sign-in returns.
    auto t = opens[i].get();
    if (t) {
      ADD_FAILURE() << "signed in";
      t->close();
      continue;
    }
    auto error = c.error;
    // 6 is the length of "{port}", which is replaced with the server's actual port.
    if (auto at = error.find("{port}"); at != std::string::npos)
      error.replace(at, 6, std::to_string(servers[i]->port()));
    EXPECT_EQ(t.error(), error);
    const auto log = servers[i]->log();
    if (!c.stalled_at.empty()) {
      EXPECT_NE(log.find("stalled " + c.stalled_at), std::string::npos) << log;
      // A stall is not taken for a dropped connection.
      EXPECT_EQ(log.find("connection 2"), std::string::npos) << log;
    }
  }
}

TEST_F(SshScripted, FailedReconnectAndRefusedChannel) {
  {
    // The server drops the connection and then accepts no more connections, so the reconnect is
    // refused and its error is returned.
    ScriptedServer server(dir, "s", {"reject-disconnect", "single"});
    auto t = open(server.port());
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "SSH connection to 127.0.0.1:" + std::to_string(server.port()) + " failed: Connection refused");
  }
  {
    // When the channel is refused, the error must be non-empty and must not be worded as a
    // connection failure.
    ScriptedServer server(dir, "s", {"none", "refuse-channel"});
    auto t = open(server.port());
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().find("SSH connection"), std::string::npos) << t.error();
    EXPECT_FALSE(t.error().empty());
  }
}

TEST_F(SshScripted, RefusedPtyLeavesALiveShellAndStderrIsOutput) {
  // The pty request is refused, yet the shell still opens, and what the server writes to stderr
  // arrives in the same output.
  ScriptedServer server(dir, "s", {"none", "refuse-pty", "stderr"});
  auto t = open(server.port());
  ASSERT_TRUE(t) << t.error();
  auto got = collect(t->output, contains("on stderr"));
  EXPECT_NE(got.text.find("hello"), std::string::npos);
  EXPECT_NE(got.text.find("on stderr"), std::string::npos);
  t->close();
}

TEST_F(SshScripted, OutputEndsWhenTheShellEnds) {
  ScriptedServer server(dir, "s", {"none"});
  auto t = open(server.port());
  ASSERT_TRUE(t) << t.error();
  t->writer.send("bye\r");
  // The predicate is never true, so collect runs until the output ends or its limit passes. ended
  // tells which one happened.
  auto got = collect(t->output, [](const std::string&) { return false; });
  EXPECT_TRUE(got.ended);
  EXPECT_NE(got.text.find("bye"), std::string::npos);
  t->close();
}

TEST_F(SshScripted, HostKeyIsPinnedOnFirstUse) {
  ScriptedServer first(dir, "a", {"none"});
  auto t = open(first.port());
  ASSERT_TRUE(t) << t.error();
  t->close();
  const auto known = read_file(settings.known_hosts);
  EXPECT_NE(known.find("[127.0.0.1]:" + std::to_string(first.port()) + " ssh-ed25519 "), std::string::npos) << known;
  struct stat st{};
  ASSERT_EQ(::stat(settings.known_hosts.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The same server and key are accepted again.
  auto again = open(first.port());
  ASSERT_TRUE(again) << again.error();
  again->close();

  // Another key, of the same type and of another type, under the port we trust.
  for (std::string type : {"ed25519", "rsa"}) {
    SCOPED_TRACE(type);
    ScriptedServer other(dir, "other-" + type, {"none"}, type);
    auto text = known;
    const auto from = "[127.0.0.1]:" + std::to_string(first.port());
    // The trusted entry is moved onto the other server's port, so that server's key contradicts
    // what is pinned.
    text.replace(text.find(from), from.size(), "[127.0.0.1]:" + std::to_string(other.port()));
    write_file(settings.known_hosts, text);
    auto refused = open(other.port());
    ASSERT_FALSE(refused);
    const auto where = "SSH connection to 127.0.0.1:" + std::to_string(other.port()) + " failed: ";
    // rfind(where, 0) equal to 0 means the error starts with where.
    EXPECT_EQ(refused.error().rfind(where, 0), 0u) << refused.error();
    EXPECT_NE(refused.error().find(". Retrying with legacy algorithms also failed: " + where), std::string::npos);
    EXPECT_NE(refused.error().find("SHA256:"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(settings.known_hosts.string()), std::string::npos);
    // Nothing that depends on the password was sent.
    EXPECT_EQ(other.log().find("none"), std::string::npos) << other.log();
    EXPECT_EQ(other.log().find("password"), std::string::npos);
  }
}

TEST_F(SshScripted, LegacyRetryAfterADroppedFirstHandshake) {
  ScriptedServer server(dir, "s", {"none"}, "rsa");
  // The proxy drops a first handshake that uses curve25519, so only the retry with legacy
  // algorithms can succeed.
  Proxy proxy(server.port(), "drop-curve25519");
  auto t = open(proxy.port());
  ASSERT_TRUE(t) << t.error();
  EXPECT_NE(collect(t->output, contains("hello")).text.find("hello"), std::string::npos);
  t->close();
}

TEST_F(SshScripted, KeepAliveLimitEndsASilentConnection) {
  ScriptedServer server(dir, "s", {"none"});
  Proxy proxy(server.port(), "stall");
  // After the proxy stalls, the keepalive at 400 ms must end the output within 10 s.
  settings.keepalive_interval = 400ms;
  auto t = open(proxy.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_NE(collect(t->output, contains("hello")).text.find("hello"), std::string::npos);
  proxy.stall();
  EXPECT_TRUE(output_ends(t->output, 10s));
  t->close();
}

// Counts CPU time across all the process's threads, not wall time.
double process_cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Nothing reads the output: the server is held back by the SSH window, and
// our side waits without spinning; then everything arrives, in order, up to
// the channel's close. With the flood going over to stderr just past the
// budget, both streams have data held when the queue fills: stdout's goes first.
TEST_F(SshScripted, AFloodingServerIsHeldBackUntilTheOutputIsRead) {
  // The queue, one chunk past it, and what libssh's window and the kernel hold.
  const std::size_t bound = 2 * output_queue_budget + (8 << 20);
  // The flood runs 8 MiB past the bound, so the server cannot finish before it is held back.
  const std::size_t size = bound + (8 << 20);
  const std::string pattern = flood_pattern(size);
  for (bool to_stderr : {false, true}) {
    SCOPED_TRACE(to_stderr ? "going over to stderr" : "all on stdout");
    std::vector<std::string> modes = {"none", "flood=" + std::to_string(size)};
    // The flood switches to stderr 256 KiB past the queue budget.
    if (to_stderr) modes.push_back("flood-stderr=" + std::to_string(output_queue_budget + (256 << 10)));
    ScriptedServer server(dir, to_stderr ? "flood-stderr" : "flood", modes);
    auto t = open(server.port());
    ASSERT_TRUE(t) << t.error();
    // Reads the count after the last "flooded " in the log (8 is that prefix's length), or 0
    // before the first one appears.
    auto flooded = [&] {
      const auto log = server.log();
      const auto at = log.rfind("flooded ");
      return at == std::string::npos ? std::size_t{0} : std::stoull(log.substr(at + 8));
    };
    auto finished = [&] { return server.log().find("flood done") != std::string::npos; };
    const std::size_t held_at = wait_until_held_back(flooded, finished, bound);
    EXPECT_LE(held_at, bound);
    const double cpu_before = process_cpu_seconds();
    std::this_thread::sleep_for(1s);
    // While held back, less than 0.5 s of CPU in 1 s of wall time means the transport's side is
    // waiting, not polling in a loop.
    EXPECT_LT(process_cpu_seconds() - cpu_before, 0.5);
    auto got = collect(t->output, [](const std::string&) { return false; }, 120s);
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(difference(got.text, pattern), "");
    t->close();
  }
}

// The server sends less than the budget and the window together, so it is
// never held back, and drops the connection while our side still holds part
// of it: that part still arrives, whole.
TEST_F(SshScripted, WhatIsHeldWhenTheServerDropsTheConnectionStillArrives) {
  // 512 KiB past the budget is still less than the budget and the window together, as the comment
  // above requires.
  const std::size_t size = output_queue_budget + (512 << 10);
  ScriptedServer server(dir, "drop", {"none", "flood=" + std::to_string(size), "flood-drop"});
  auto t = open(server.port());
  ASSERT_TRUE(t) << t.error();
  // Waits up to 30 s for the server to log that it dropped the connection.
  for (auto until = Clock::now() + 30s; server.log().find("dropped") == std::string::npos && Clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  // Lets our side see the end before anything is read.
  std::this_thread::sleep_for(300ms);
  auto got = collect(t->output, [](const std::string&) { return false; }, 30s);
  EXPECT_TRUE(got.ended);
  EXPECT_EQ(difference(got.text, flood_pattern(size)), "");
  t->close();
}

TEST_F(SshScripted, ConnectFailures) {
  const auto closed = free_port();
  auto refused = open(closed);
  ASSERT_FALSE(refused);
  const auto half = "SSH connection to 127.0.0.1:" + std::to_string(closed) + " failed: Connection refused";
  // Both attempts are refused, so the error repeats the same text joined by the legacy retry
  // phrase.
  EXPECT_EQ(refused.error(), half + ". Retrying with legacy algorithms also failed: " + half);

  // Accepts and says nothing: the handshake never ends; no legacy attempt follows.
  int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // sin_port stays 0, so bind takes any free port, which getsockname reads back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(silent, 4);
  socklen_t len = sizeof a;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
  settings.connect_timeout = 400ms;
  auto start = Clock::now();
  auto hung = open(ntohs(a.sin_port));
  ASSERT_FALSE(hung);
  // A timeout gives only this text, with no legacy retry part.
  EXPECT_EQ(hung.error(), "Timed out connecting to 127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  EXPECT_LT(Clock::now() - start, 5s);
  ::close(silent);

  // Default settings name no known_hosts, so the open fails with a message about the missing data
  // folder.
  SshSettings nowhere;
  auto no_store = open_ssh("127.0.0.1", closed, "admin", "x", nowhere);
  ASSERT_FALSE(no_store);
  EXPECT_NE(no_store.error().find("no data folder"), std::string::npos) << no_store.error();
}

}  // namespace
}  // namespace tv::transport
