/*
 * Resolves a host and opens a non-blocking TCP socket to the first address that connects before a
 * deadline, reporting a timeout, an error text or the fd. Literal addresses resolve inline. Names
 * resolve on a detached thread that shares a Resolution with the caller, so the caller can give up
 * at the deadline while the thread finishes on its own. Wakeup wraps an eventfd that raise() makes
 * readable.
 */
#include "transport/tcp_connect.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace tv::transport {

namespace {

using Clock = std::chrono::steady_clock;

struct AddrList {
  addrinfo* list = nullptr;
  ~AddrList() {
    if (list) ::freeaddrinfo(list);
  }
};

// Shared between the waiting caller and the resolver thread, which may
// outlive the wait.
struct Resolution {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int status = 0;
  int sys_errno = 0;  // the resolver thread's errno, for EAI_SYSTEM
  AddrList addrs;
};

// Caps each wait at 60 s, and returns 0 once the deadline has passed; 90 s left gives 60000.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60000 ? 60000 : static_cast<int>(left);
}

// Returns false when the deadline passed first.
bool resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline,
             Resolver resolver, std::shared_ptr<Resolution>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  const std::string service = std::to_string(port);
  auto r = std::make_shared<Resolution>();

  // A literal address needs no resolver and no thread.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  // AI_NUMERICHOST makes getaddrinfo fail on a name without using the resolver, so only literals
  // such as ::1 return here.
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
    r->addrs.list = list;
    r->done = true;
    out = r;
    return true;
  }

  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  // Host, service and hints are copied and r is shared, so nothing the thread uses is freed when
  // the caller stops waiting.
  std::thread([r, host, service, hints, resolver] {
    addrinfo* found = nullptr;
    int status = resolver(host.c_str(), service.c_str(), &hints, &found);
    // Saved at once, before later calls can change errno.
    int sys_errno = errno;
    std::lock_guard lock(r->mu);
    r->status = status;
    r->sys_errno = sys_errno;
    r->addrs.list = found;
    r->done = true;
    r->cv.notify_all();
  }).detach();

  std::unique_lock lock(r->mu);
  // On timeout the thread still fills r later, and the last reference frees the list.
  if (!r->cv.wait_until(lock, deadline, [&] { return r->done; })) return false;
  out = r;
  return true;
}

}  // namespace

TcpConnectOutcome tcp_connect(const std::string& host, std::uint16_t port,
                              Clock::time_point deadline, Resolver resolver) {
  TcpConnectOutcome outcome;
  std::shared_ptr<Resolution> res;
  if (!resolve(host, port, deadline, resolver, res)) {
    outcome.timed_out = true;
    return outcome;
  }
  if (res->status != 0) {
    outcome.error =
        res->status == EAI_SYSTEM ? std::strerror(res->sys_errno) : ::gai_strerror(res->status);
    return outcome;
  }
  if (!res->addrs.list) {
    outcome.error = "the name has no address";
    return outcome;
  }

  // Addresses are tried in order; error keeps the last failure and is cleared on success.
  for (addrinfo* a = res->addrs.list; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      outcome.error = std::strerror(errno);
      continue;
    }
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    int err = rc == 0 ? 0 : errno;
    // A pending connect finishes once the socket is writable, and SO_ERROR then gives its real
    // result.
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      for (;;) {
        int n = ::poll(&p, 1, remaining_ms(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // A poll that ended early, for instance at the 60 s cap, waits again until the deadline.
          if (Clock::now() < deadline) continue;
          ::close(fd);
          outcome.timed_out = true;
          return outcome;
        }
        break;
      }
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    if (err == 0) {
      outcome.fd = fd;
      outcome.error.clear();
      return outcome;
    }
    ::close(fd);
    outcome.error = std::strerror(err);
  }
  return outcome;
}

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  if (fd_ >= 0) ::close(fd_);
}

void Wakeup::raise() {
  std::uint64_t one = 1;
  // The result is ignored: any nonzero count already leaves the fd readable for a waiter.
  [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

std::function<void()> wakeup_closer(std::shared_ptr<Wakeup> w) {
  // The closure shares ownership, so the eventfd stays open for as long as the closer exists.
  return [w = std::move(w)] { w->raise(); };
}

}  // namespace tv::transport
