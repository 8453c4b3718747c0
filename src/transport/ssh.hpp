#pragma once
// The SSH transport: one SSH-2 connection with a pseudo-terminal shell on a
// session channel, driven by one I/O thread (a libssh session is never used
// from two threads). Host keys are pinned in an OpenSSH-format known_hosts
// file: a host seen for the first time has its key stored, a known host is
// accepted only with one of its stored keys.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "json/result.hpp"
#include "transport/transport.hpp"

namespace tv::transport {

struct SshAlgorithms {
  std::string kex, hostkeys, ciphers, macs, compression;
};

SshAlgorithms ssh_preferred_algorithms();
SshAlgorithms ssh_legacy_algorithms();

struct SshSettings {
  // The known_hosts file; empty means host keys cannot be checked, and no
  // connection is made.
  std::filesystem::path known_hosts;
  std::chrono::milliseconds connect_timeout{15000};
  // The whole sign-in, from the first authentication request to a running
  // shell, reconnects included: a server that stops answering ends it here.
  std::chrono::milliseconds login_timeout{25000};
  std::chrono::milliseconds keepalive_interval{30000};
  int keepalives_tolerated = 3;
};

// Where the application keeps its data; known_hosts lives directly in it.
// Set once at start-up, before the first SSH connection.
void set_ssh_data_dir(const std::filesystem::path& dir);
// The settings every SSH connection of the application uses.
SshSettings ssh_settings();

Result<Transport> open_ssh(const std::string& host, std::uint16_t port, const std::string& user,
                           const std::string& password);
Result<Transport> open_ssh(const std::string& host, std::uint16_t port, const std::string& user,
                           const std::string& password, const SshSettings& settings);

}  // namespace tv::transport
