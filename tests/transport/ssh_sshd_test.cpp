// The SSH transport against OpenSSH's sshd, started with its own
// configuration and host keys. Password logins need an account, so these
// cases run only as root, with a throw-away account made for the run.

#include <gtest/gtest.h>
#include <unistd.h>

#include "transport/net_peers.hpp"
#include "transport/ssh.hpp"

namespace tv::transport {
namespace {

using namespace tv::testing;

// SetUpTestSuite makes the account only when this binary exists and the process runs as root.
// Otherwise every test skips.
const char* kSshd = "/usr/sbin/sshd";
const std::string kPassword = "Tv-test-pw-1";

class Account {
 public:
  // The name carries the process id. -M creates no home directory, -N creates no group of its own,
  // and /bin/sh is set as the shell that runs the forced command. ok_ is true only if both useradd
  // and chpasswd exit with 0.
  Account() : name_("tvssh" + std::to_string(::getpid())) {
    ok_ = run_quiet("useradd -M -N -d /nonexistent -s /bin/sh " + name_) == 0 &&
          run_quiet("echo '" + name_ + ":" + kPassword + "' | chpasswd") == 0;
  }
  // The account is deleted whether or not making it succeeded.
  ~Account() { run_quiet("userdel -f " + name_); }
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  bool ok_ = false;
};

class Sshd {
 public:
  // The host key is generated only if its file is missing, so servers with the same name share one
  // key. The console script prints a prompt and then echoes input through cat. The config listens
  // on a free loopback port, allows only password logins, forces the console script, and ends with
  // the caller's algorithm lines.
  Sshd(const TempDir& dir, const std::string& name, const std::string& algorithms, const std::string& key_type) {
    auto key = dir / (name + ".key");
    if (!std::filesystem::exists(key)) run_quiet("ssh-keygen -q -N '' -t " + key_type + " -f " + key.string());
    write_file(dir / "console", "#!/bin/sh\nprintf 'switch# '\nexec cat\n", true);
    port_ = free_port();
    auto config = dir / (name + ".conf");
    write_file(config, "ListenAddress 127.0.0.1:" + std::to_string(port_) + "\nHostKey " + key.string() +
                           "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                           "PubkeyAuthentication no\nPermitRootLogin no\nStrictModes no\nAuthorizedKeysFile none\n"
                           "LogLevel QUIET\nForceCommand " + (dir / "console").string() + "\n" + algorithms);
    // sshd will not start without its privilege-separation directory.
    std::filesystem::create_directories("/run/sshd");
    // -D keeps sshd in the foreground under Process, and -e sends its log to stderr.
    proc_.emplace(std::vector<std::string>{kSshd, "-D", "-e", "-f", config.string()});
    up_ = wait_port(port_);
  }
  bool up() const { return up_; }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_;
  std::optional<Process> proc_;
  bool up_ = false;
};

class SshSshd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The account is shared by every test in the suite: it is made once here and deleted in
    // TearDownTestSuite.
    if (::geteuid() == 0 && std::filesystem::exists(kSshd)) account = new Account();
  }
  static void TearDownTestSuite() {
    delete account;
    account = nullptr;
  }
  void SetUp() override {
    if (!account) GTEST_SKIP() << "needs root and openssh-server: a test account is made for the password login";
    if (!account->ok()) GTEST_SKIP() << "the test account could not be made";
    // known_hosts lives in each test's own TempDir, so every test starts with no pinned keys.
    settings.known_hosts = dir / "known_hosts";
    // The account runs the console script from here.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
  }
  // Logs in, waits for the console's prompt, and sends a command that cat echoes back. After
  // close, the output must end within 2 s.
  void expect_shell(std::uint16_t port) {
    auto t = open_ssh("127.0.0.1", port, account->name(), kPassword, settings);
    ASSERT_TRUE(t) << t.error();
    auto prompt = collect(t->output, contains("switch# "));
    EXPECT_NE(prompt.text.find("switch# "), std::string::npos) << prompt.text;
    ASSERT_TRUE(t->writer.send("show version\r"));
    EXPECT_NE(collect(t->output, contains("show version")).text.find("show version"), std::string::npos);
    t->close();
    EXPECT_TRUE(output_ends(t->output, 2s));
  }
  static inline Account* account = nullptr;
  TempDir dir;
  SshSettings settings;
};

TEST_F(SshSshd, AlgorithmVariants) {
  // Each pair gives a host key type and the algorithm lines that restrict the server to one key
  // exchange, cipher and, for some, one host-key algorithm and MAC.
  const std::vector<std::pair<std::string, std::string>> variants = {
      {"ed25519", "KexAlgorithms curve25519-sha256\nCiphers chacha20-poly1305@openssh.com\n"},
      {"ecdsa", "KexAlgorithms ecdh-sha2-nistp256\nCiphers aes256-gcm@openssh.com\n"},
      {"rsa", "KexAlgorithms diffie-hellman-group16-sha512\nHostKeyAlgorithms rsa-sha2-512\nCiphers aes128-ctr\nMACs hmac-sha2-256-etm@openssh.com\n"},
      {"rsa", "KexAlgorithms diffie-hellman-group-exchange-sha256\nHostKeyAlgorithms rsa-sha2-256\nCiphers aes256-ctr\nMACs hmac-sha2-512\n"},
      {"ecdsa", "KexAlgorithms diffie-hellman-group14-sha256\nCiphers aes192-ctr\nMACs hmac-sha1\n"},
  };
  int n = 0;
  for (const auto& [key, algorithms] : variants) {
    SCOPED_TRACE(algorithms);
    // Each variant gets its own name, v0 to v4, so it has its own key file and config.
    Sshd sshd(dir, "v" + std::to_string(n++), algorithms, key);
    ASSERT_TRUE(sshd.up());
    expect_shell(sshd.port());
  }
}

TEST_F(SshSshd, LegacyOnlyServerConnects) {
  // The server offers only old algorithms, such as group1-sha1 key exchange, the ssh-rsa host key
  // and a CBC cipher, yet the shell must still open.
  Sshd sshd(dir, "legacy", "KexAlgorithms diffie-hellman-group1-sha1\nHostKeyAlgorithms ssh-rsa\nCiphers aes128-cbc\nMACs hmac-sha1\n",
            "rsa");
  ASSERT_TRUE(sshd.up());
  expect_shell(sshd.port());
}

TEST_F(SshSshd, WrongPasswordFailsTheLogin) {
  Sshd sshd(dir, "plain", "", "ed25519");
  ASSERT_TRUE(sshd.up());
  auto t = open_ssh("127.0.0.1", sshd.port(), account->name(), "not-the-password", settings);
  ASSERT_FALSE(t);
  // A rejected password gives this fixed text.
  EXPECT_EQ(t.error(), "SSH login failed: check the username and password.");
}

TEST_F(SshSshd, ChangedHostKeyIsRefused) {
  // The first server's key is pinned for its port, and the server stops when the lambda returns.
  auto port = [&] {
    Sshd first(dir, "k1", "", "ed25519");
    EXPECT_TRUE(first.up());
    expect_shell(first.port());
    return first.port();
  }();
  // The same address and port with a new key.
  auto known = read_file(settings.known_hosts);
  Sshd second(dir, "k2", "", "ed25519");
  ASSERT_TRUE(second.up());
  const auto from = "[127.0.0.1]:" + std::to_string(port);
  // The pinned entry is moved to the second server's port, so the second server's new key
  // contradicts it.
  known.replace(known.find(from), from.size(), "[127.0.0.1]:" + std::to_string(second.port()));
  write_file(settings.known_hosts, known);
  auto t = open_ssh("127.0.0.1", second.port(), account->name(), kPassword, settings);
  ASSERT_FALSE(t);
  // The refusal names a SHA256 fingerprint and reports that the retry with legacy algorithms
  // failed as well.
  EXPECT_NE(t.error().find("SHA256:"), std::string::npos) << t.error();
  EXPECT_NE(t.error().find("Retrying with legacy algorithms also failed"), std::string::npos);
}

}  // namespace
}  // namespace tv::transport
