/*
 * A network test uses these helpers together. free_port picks a loopback port, and Process starts
 * a peer program, given its path, in its own process group. wait_port polls until the peer
 * listens, and collect reads a transport's byte receiver until a condition, an end or a time
 * limit. TempDir and write_file give peers files to work with. Each TempDir and Process removes
 * what it made when it goes out of scope.
 */
#pragma once
// Helpers for the network transport tests: child processes that end with the
// test, free loopback ports, temporary folders and a raw TCP peer.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "transport/transport.hpp"
#include "source_dir.hpp"

namespace tv::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;


// Creates a fresh uniquely named folder and removes it with all its contents on destruction. A
// removal error is swallowed through error_code, so the destructor never throws.
class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "tv-net-XXXXXX").string();
    // mkdtemp replaces the Xs in place, which is why the name is built in a mutable string first.
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::string& text, bool executable = false) {
  std::ofstream(p, std::ios::binary) << text;
  // With executable set, the file gets owner rwx and group and others r-x, which is mode 0755.
  if (executable) std::filesystem::permissions(p, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                      std::filesystem::perms::others_exec);
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The command runs through the shell with all output discarded, and the raw status from system is
// returned, so 0 means exit 0.
inline int run_quiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

inline bool have(const std::string& program) { return run_quiet("command -v " + program) == 0; }

// A port nobody listened on a moment ago.
inline std::uint16_t free_port() {
  // sin_port is left zero by the value-initialisation, so bind lets the kernel pick a port, which
  // getsockname then reads back.
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// A successful connect means something is listening on that loopback port.
inline bool port_open(std::uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Polls every 20 ms and gives up after `limit`.
inline bool wait_port(std::uint16_t port, std::chrono::milliseconds limit = 10s) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (port_open(port)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// A child process; its stdin is a pipe whose end tells it to stop, and it is
// killed when the object goes.
class Process {
 public:
  // The child gets its own process group, so stop() can signal it and all its descendants. The
  // pipe's read end becomes its stdin. Its stdout is the capture pipe or /dev/null, and stderr is
  // silenced unless TV_PEER_STDERR is set. execv does not search PATH, so argv[0] must be a path,
  // and a failed exec exits with 127.
  explicit Process(std::vector<std::string> argv, bool capture_stdout = false) {
    int in[2], out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (capture_stdout && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(in[0], 0);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(capture_stdout ? out[1] : devnull, 1);
      if (!std::getenv("TV_PEER_STDERR")) ::dup2(devnull, 2);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    // The parent closed the read end, so closing this write end later gives the child end-of-file
    // on stdin.
    stdin_ = in[1];
    if (capture_stdout) {
      ::close(out[1]);
      stdout_ = out[0];
    }
  }
  ~Process() { stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The first line the child printed, waiting at most `limit`.
  std::string first_line(std::chrono::milliseconds limit = 60s) {
    std::string line;
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      if (::read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // Writes the text as given, adding no newline, and ignores how much was written.
  void say(const std::string& line) { [[maybe_unused]] auto n = ::write(stdin_, line.data(), line.size()); }

  // Does nothing once pid_ is -1, so the destructor after an explicit stop() is harmless. It
  // closes stdin and sends SIGTERM to the group. It then polls every 10 ms for up to 3 s before
  // SIGKILL and a blocking wait.
  void stop() {
    if (pid_ <= 0) return;
    ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
    ::kill(-pid_, SIGTERM);
    auto end = Clock::now() + 3s;
    int status;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

// Collects a transport's output until `done` holds, the output ends or the limit passes.
struct Collected {
  std::string text;
  // True only when the receiver reported closed, not when the time ran out.
  bool ended = false;
};

// `done` is checked on the accumulated text before every read, so it is tested once more after
// each chunk arrives.
inline Collected collect(transport::Receiver<transport::Bytes>& rx,
                         const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds limit = 10s) {
  Collected c;
  auto end = Clock::now() + limit;
  while (!done(c.text)) {
    transport::Bytes chunk;
    auto st = rx.recv_until(end, chunk);
    if (st == transport::Receiver<transport::Bytes>::Status::timeout) break;
    if (st == transport::Receiver<transport::Bytes>::Status::closed) {
      c.ended = true;
      break;
    }
    c.text += chunk;
  }
  return c;
}

inline std::function<bool(const std::string&)> contains(std::string what) {
  return [what](const std::string& t) { return t.find(what) != std::string::npos; };
}

// The condition never holds, so this returns true only if the output closes within `limit`.
inline bool output_ends(transport::Receiver<transport::Bytes>& rx, std::chrono::milliseconds limit = 10s) {
  return collect(rx, [](const std::string&) { return false; }, limit).ended;
}

}  // namespace tv::testing
