#pragma once
// Name resolution and TCP connect under one deadline, shared by the telnet
// and SSH transports. The system resolver has no time-out of its own, so it
// runs on a helper thread that is simply no longer waited for at the deadline.

#include <netdb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tv::transport {

struct TcpConnectOutcome {
  int fd = -1;             // a connected, non-blocking, close-on-exec socket
  bool timed_out = false;  // the deadline passed first
  std::string error;       // the system's description when neither
};

// getaddrinfo's shape; the system's own unless a test brings a resolver
// that fails in ways the system's cannot be made to on demand.
using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

TcpConnectOutcome tcp_connect(const std::string& host, std::uint16_t port,
                              std::chrono::steady_clock::time_point deadline,
                              Resolver resolver = ::getaddrinfo);

// An eventfd that one side raises once and the other polls.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  void raise();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A one-shot closer that raises the wakeup: it never blocks and runs once at most.
std::function<void()> wakeup_closer(std::shared_ptr<Wakeup> w);

}  // namespace tv::transport
