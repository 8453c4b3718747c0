#include "transport/serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "transport/serial_line.hpp"

namespace tv::transport {

namespace {

// The devices our open ports are on, whatever path opened them.
struct HeldPorts {
  std::mutex mu;
  std::multiset<dev_t> devices;
};

HeldPorts& held_ports() {
  static HeldPorts held;
  return held;
}

// The open port, shared by the reader and the writer thread. The last of
// them to let go closes the descriptor, so no thread ever polls a closed
// (and perhaps reused) descriptor. The closer only holds a weak handle.
struct Port {
  int fd = -1;
  int wake_fd = -1;  // readable once stop is set
  int poll_ms = 50;
  std::optional<dev_t> device;  // while listed in held_ports()
  std::atomic<bool> stop{false};
  std::mutex release_mu;
  bool released = false;

  // Gives up the exclusive flag and the lock, so the port can be opened
  // again at once even while the threads are still on their way out.
  void release() {
    std::lock_guard lock(release_mu);
    if (released) return;
    released = true;
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
  }

  void request_stop() {
    stop.store(true);
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }

  ~Port() {
    release();
    if (device) {
      auto& held = held_ports();
      std::lock_guard lock(held.mu);
      held.devices.erase(held.devices.find(*device));
    }
    ::close(fd);
    ::close(wake_fd);
  }
};

void read_port(Port& port, Sender<Bytes>& out) {
  char buf[transport_read_chunk];
  const int room_fd = out.room_fd();
  while (!port.stop.load()) {
    // While the consumer is behind, the port is left unread: the tty's own
    // buffers fill and the far end's writes wait.
    const bool room = out.has_room();
    pollfd fds[2] = {{room ? port.fd : room_fd, POLLIN, 0}, {port.wake_fd, POLLIN, 0}};
    int r = ::poll(fds, 2, port.poll_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (port.stop.load()) return;
    if (r == 0 || !room) continue;
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(port.fd, buf, sizeof buf);
      if (n > 0) {
        if (!out.send(Bytes(buf, static_cast<std::size_t>(n)))) return;
        continue;
      }
      // Zero bytes from a tty that polled readable is a hang-up.
      if (n == 0) return;
      if (errno == EAGAIN || errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
  }
}

// A failure of any kind, running out of memory included, ends the output
// like a hang-up: the session sees the connection close.
void serial_reader(std::shared_ptr<Port> port, Sender<Bytes> out) {
  try {
    read_port(*port, out);
  } catch (...) {
  }
}

// Writes the whole chunk, waiting for the port as long as it takes; false
// on a real error or when stopped.
bool write_all(Port& port, const Bytes& chunk) {
  std::size_t off = 0;
  while (off < chunk.size()) {
    if (port.stop.load()) return false;
    ssize_t n = ::write(port.fd, chunk.data() + off, chunk.size() - off);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd fds[2] = {{port.fd, POLLOUT, 0}, {port.wake_fd, POLLIN, 0}};
    int r = ::poll(fds, 2, port.poll_ms);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  }
  return true;
}

void write_port(Port& port, Receiver<Bytes>& in) {
  int chan_fd = in.event_fd();
  while (!port.stop.load()) {
    Bytes chunk;
    auto status = in.try_recv(chunk);
    if (status == Receiver<Bytes>::Status::closed) return;
    if (status == Receiver<Bytes>::Status::timeout) {
      pollfd fds[2] = {{chan_fd, POLLIN, 0}, {port.wake_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      continue;
    }
    if (!write_all(port, chunk)) return;
    if (drain_serial_line(port.fd) != 0) return;
  }
}

// Ends like a write error, whatever went wrong: later sends fail.
void serial_writer(std::shared_ptr<Port> port, Receiver<Bytes> in) {
  try {
    write_port(*port, in);
  } catch (...) {
  }
}

std::string describe_errno(int e) { return std::strerror(e); }

}  // namespace

Result<Transport> open_serial(const std::string& path, std::uint32_t baud,
                              const SerialOptions& options) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == EACCES || e == EPERM)
      return err("Permission denied opening " + path +
                 ". On Linux, add yourself to the dialout group (sudo usermod -aG dialout $USER) "
                 "and log in again.");
    return err("Could not open " + path + ": " + describe_errno(e));
  }
  auto fail = [&](int e) -> Result<Transport> {
    ::close(fd);
    return err("Could not open " + path + ": " + describe_errno(e));
  };
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  if (int e = configure_serial_line(fd, baud)) return fail(e);
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return fail(errno);

  auto port = std::make_shared<Port>();
  port->fd = fd;
  port->wake_fd = wake_fd;
  port->poll_ms = static_cast<int>(options.poll_interval.count());
  if (struct stat st {}; ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
    auto& held = held_ports();
    std::lock_guard lock(held.mu);
    held.devices.insert(st.st_rdev);
    port->device = st.st_rdev;
  }

  auto [out_tx, out_rx] = make_channel<Bytes>(output_queue_budget);
  auto [in_tx, in_rx] = make_channel<Bytes>();
  std::thread(serial_reader, port, std::move(out_tx)).detach();
  std::thread(serial_writer, port, std::move(in_rx)).detach();

  std::weak_ptr<Port> weak = port;
  Transport t;
  t.writer = std::move(in_tx);
  t.output = std::move(out_rx);
  t.close = [weak] {
    if (auto p = weak.lock()) {
      p->request_stop();
      p->release();
    }
  };
  return t;
}

bool serial_port_held(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  auto& held = held_ports();
  std::lock_guard lock(held.mu);
  return held.devices.count(st.st_rdev) > 0;
}

}  // namespace tv::transport
