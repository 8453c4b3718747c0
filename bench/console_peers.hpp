/*
 * Starts loopback telnet and SSH servers that both run the console script in dir for each login;
 * the script must exist before start(). start() raises telnetd first and returns false before any
 * SSH setup unless running as root. The SSH path creates a per-process system account with a
 * password, host and client ed25519 keys, an authorized_keys file and an sshd configuration in
 * dir, then starts sshd. The destructor stops sshd before deleting that account.
 */
#pragma once

// busybox telnetd and OpenSSH's sshd on loopback, both serving the program
// `dir / "console"` that the benchmark writes before calling start(). SSH
// needs a throw-away system account, so it runs only as root.

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "transport/net_peers.hpp"

namespace tv::testing {

struct ConsolePeers {
  TempDir dir;
  std::optional<Process> telnetd, sshd;
  std::uint16_t telnet_port = 0, ssh_port = 0;
  std::string account;
  std::string skip_ssh;

  // Returns false when SSH was skipped (the reason is in skip_ssh).
  bool start(const std::string& account_prefix, const std::string& password) {
    // Lets other users read and search dir, so the test account's sessions can reach the script,
    // keys and configuration.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
    telnet_port = free_port();
    // -F keeps telnetd in the foreground; -l makes the console script its login program.
    telnetd.emplace(std::vector<std::string>{"/bin/busybox", "telnetd", "-F", "-b", "127.0.0.1", "-p",
                                             std::to_string(telnet_port), "-l", (dir / "console").string()});
    wait_port(telnet_port);

    if (::geteuid() != 0) {
      skip_ssh = "SSH needs root for its test account";
      return false;
    }
    // The pid suffix gives each benchmark process its own account name.
    account = account_prefix + std::to_string(::getpid());
    run_quiet("useradd -M -N -d /nonexistent -s /bin/sh " + account);
    // A password is set so password login works alongside the client key.
    run_quiet("echo '" + account + ":" + password + "' | chpasswd");
    run_quiet("ssh-keygen -q -N '' -t ed25519 -f " + (dir / "host").string());
    run_quiet("ssh-keygen -q -N '' -t ed25519 -f " + (dir / "client").string());
    // The client's public key is the only authorized key.
    std::filesystem::copy_file(dir / "client.pub", dir / "authorized_keys");
    ssh_port = free_port();
    write_file(dir / "sshd.conf", "ListenAddress 127.0.0.1:" + std::to_string(ssh_port) + "\nHostKey " +
                                      (dir / "host").string() +
                                      "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\nPubkeyAuthentication yes\n"
                                      "AuthorizedKeysFile " + (dir / "authorized_keys").string() +
                                      "\nStrictModes no\nLogLevel QUIET\nForceCommand " + (dir / "console").string() + "\n");
    // sshd expects this privilege-separation directory to exist.
    std::filesystem::create_directories("/run/sshd");
    sshd.emplace(std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", (dir / "sshd.conf").string()});
    wait_port(ssh_port);
    return true;
  }

  ~ConsolePeers() {
    // sshd stops before userdel, so the account is no longer in use when it is removed.
    sshd.reset();
    // An empty account means SSH was never set up, so there is nothing to delete.
    if (!account.empty()) run_quiet("userdel -f " + account);
  }
};

}  // namespace tv::testing
