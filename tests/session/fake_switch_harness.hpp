#pragma once
// Runs tests/fixtures/fake_switch.py on the far end of a pseudo-terminal
// pair and reads back what it received.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "source_dir.hpp"

namespace tv::testing {

// Polls `done` until it holds; false once `limit` has passed, which only
// something that never happens reaches.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  for (auto until = std::chrono::steady_clock::now() + limit;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct Received {
  double time;  // CLOCK_MONOTONIC seconds, as steady_clock
  std::string bytes;
};

inline double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The fake's received-bytes log (see tests/fixtures/README.md).
inline std::vector<Received> read_received_log(const std::filesystem::path& log) {
  std::vector<Received> out;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Received r{};
    std::string hex;
    fields >> r.time >> hex;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      r.bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    out.push_back(std::move(r));
  }
  return out;
}

class FakeSwitch {
 public:
  explicit FakeSwitch(std::vector<std::string> args) {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("tv-fake-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir_);
    link_ = dir_ / "link";
    log_ = dir_ / "received.log";
    std::string script = source_dir() + "/tests/fixtures/fake_switch.py";
    std::vector<std::string> argv = {"/usr/bin/python3", script, "--pty", link_.string(), "--log",
                                     log_.string(), "--lifetime", "120"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      ::execv(cargv[0], cargv.data());
      ::_exit(127);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(link_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(link_);
    std::getline(in, path_);
  }
  ~FakeSwitch() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakeSwitch(const FakeSwitch&) = delete;
  FakeSwitch& operator=(const FakeSwitch&) = delete;

  // The serial device to open.
  const std::string& path() const { return path_; }

  // Ends the fake: the line hangs up.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::vector<Received> received() const { return read_received_log(log_); }

  std::string received_bytes() const {
    std::string all;
    for (auto& r : received()) all += r.bytes;
    return all;
  }

  // Writes `marker` on the line from a descriptor of our own and waits for
  // the fake to log it. The line keeps its bytes in order, so whatever
  // reached it before the marker is in the log too once this returns true.
  bool mark_received(const std::string& marker) const {
    int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool written = ::write(fd, marker.data(), marker.size()) == static_cast<ssize_t>(marker.size());
    ::close(fd);
    return written && logged(marker);
  }

  // Until the fake has logged `bytes`: it logs what it reads in its own time.
  bool logged(const std::string& bytes) const {
    return eventually([&] { return received_bytes().find(bytes) != std::string::npos; });
  }

 private:
  std::filesystem::path dir_, link_, log_;
  std::string path_;
  pid_t pid_ = -1;
};

}  // namespace tv::testing
