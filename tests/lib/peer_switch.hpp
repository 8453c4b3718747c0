#pragma once
// The fake switch behind a real peer: the far end of a pseudo-terminal
// (serial), busybox telnetd's login program, or sshd's ForceCommand with a
// test account of its own. Tests whose peer cannot run here skip.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "session/fake_switch_harness.hpp"
#include "source_dir.hpp"
#include "transport/net_peers.hpp"

namespace tv::testing {

enum class Peer { serial, telnet, ssh };

inline std::string peer_name(const ::testing::TestParamInfo<Peer>& p) {
  switch (p.param) {
    case Peer::serial: return "Serial";
    case Peer::telnet: return "Telnet";
    case Peer::ssh: return "Ssh";
  }
  return "";
}

class PeerSwitch {
 public:
  // Starts the fake with `args` behind `peer`, in `dir` (kept by the
  // caller). `skip` says why the peer cannot run here; then nothing runs.
  PeerSwitch(Peer peer, std::vector<std::string> args, const std::filesystem::path& dir)
      : dir_(dir), log_(dir / "received.log") {
    namespace fs = std::filesystem;
    switch (peer) {
      case Peer::serial:
        sw_ = std::make_unique<FakeSwitch>(args);
        transport_ = {{"kind", "serial"}, {"port", sw_->path()}, {"baud", 9600}};
        break;
      case Peer::telnet: {
        if (!fs::exists("/bin/busybox")) {
          skip = "busybox-static is not installed";
          return;
        }
        args.insert(args.end(), {"--log", log_.string()});
        const auto port = free_port();
        daemon_ = std::make_unique<Process>(std::vector<std::string>{
            "/bin/busybox", "telnetd", "-F", "-b", "127.0.0.1", "-p", std::to_string(port), "-l",
            wrapper(args).string()});
        if (!wait_port(port)) skip = "busybox telnetd did not start";
        transport_ = {{"kind", "telnet"}, {"host", "127.0.0.1"}, {"port", port}};
        break;
      }
      case Peer::ssh: {
        if (::geteuid() != 0 || !fs::exists("/usr/sbin/sshd")) {
          skip = "needs root and openssh-server: a test account is made for the password login";
          return;
        }
        account_ = "tvpeer" + std::to_string(::getpid());
        password_ = "Tv-peer-pw-3";
        run_quiet("userdel -f " + account_);
        if (run_quiet("useradd -M -N -d /nonexistent -s /bin/sh " + account_) != 0 ||
            run_quiet("echo '" + account_ + ":" + password_ + "' | chpasswd") != 0) {
          skip = "the test account could not be made";
          return;
        }
        // The fake runs as that account: its log is made writable for it.
        write_file(log_, "");
        fs::permissions(log_, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                  ~fs::perms::others_exec);
        args.insert(args.end(), {"--login", "none", "--log", log_.string()});
        auto command = wrapper(args);
        run_quiet("ssh-keygen -q -N '' -t ed25519 -f " + (dir_ / "host").string());
        const auto port = free_port();
        write_file(dir_ / "sshd.conf",
                   "ListenAddress 127.0.0.1:" + std::to_string(port) + "\nHostKey " +
                       (dir_ / "host").string() +
                       "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\nStrictModes no\n"
                       "LogLevel QUIET\nForceCommand " + command.string() + "\n");
        fs::create_directories("/run/sshd");
        daemon_ = std::make_unique<Process>(
            std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", (dir_ / "sshd.conf").string()});
        if (!wait_port(port)) skip = "sshd did not start";
        transport_ = {{"kind", "ssh"}, {"host", "127.0.0.1"}, {"port", port}};
        break;
      }
    }
  }
  ~PeerSwitch() {
    daemon_.reset();
    sw_.reset();
    if (!account_.empty()) run_quiet("userdel -f " + account_);
  }
  PeerSwitch(const PeerSwitch&) = delete;
  PeerSwitch& operator=(const PeerSwitch&) = delete;

  // The connect request's fields for this peer (the dialect is the caller's).
  json::Json request(const std::string& dialect = "cisco-cbs") const {
    return {{"transport", transport_},
            {"dialect", dialect},
            {"user", account_.empty() ? "admin" : account_},
            {"password", account_.empty() ? "secret" : password_},
            {"enablePassword", ""}};
  }

  // Everything the fake has read, in order.
  std::string received_bytes() const {
    if (sw_) return sw_->received_bytes();
    std::string all;
    for (auto& r : read_received_log(log_)) all += r.bytes;
    return all;
  }

  std::string skip;

 private:
  // The daemons start their login program without arguments.
  std::filesystem::path wrapper(const std::vector<std::string>& args) {
    std::string line = "#!/bin/sh\nexec /usr/bin/python3 " + source_dir() +
                       "/tests/fixtures/fake_switch.py --lifetime 120";
    for (const auto& a : args) line += " '" + a + "'";
    write_file(dir_ / "fake-switch", line + "\n", true);
    return dir_ / "fake-switch";
  }

  std::filesystem::path dir_, log_;
  json::Json transport_;
  std::unique_ptr<FakeSwitch> sw_;
  std::unique_ptr<Process> daemon_;
  std::string account_, password_;
};

}  // namespace tv::testing
