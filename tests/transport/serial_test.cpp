/*
 * Tests the serial transport by having it open the slave end of a pseudo-terminal while the test
 * plays the device on the master end. Each test builds its own Pty, opens the transport by the
 * slave's path, and exchanges bytes. drain takes what the transport delivers on its output
 * receiver, and Pty::read_for takes what the transport wrote. The cases cover byte order in both
 * directions, prompt close and reopen, a second open while busy, hang-up, back-pressure from a
 * slow line or an unread output, and the wording of open errors.
 */
#include "transport/serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "transport/flood.hpp"

namespace tv::transport {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal pair: the test plays the switch on the master side and
// the transport opens the slave by its path.
struct Pty {
  // openpty fills master, slave and the slave's path in name. cfmakeraw turns off echo and line
  // editing on the slave, so bytes pass through the terminal unchanged in both directions.
  Pty() {
    int slave = -1;
    char name[128];
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    held_slave = slave;  // keeps the master readable between opens
  }
  // Both fds are guarded by -1, because a test may already have closed them itself, as the hang-up
  // case does.
  ~Pty() {
    close_master();
    if (held_slave >= 0) ::close(held_slave);
  }
  void close_master() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  // This is a single write call, so a short write fails the assertion rather than being retried.
  void write(const std::string& s) const { ASSERT_EQ(::write(master, s.data(), s.size()), (ssize_t)s.size()); }
  // Polls the master in 20 ms slices so the deadline is rechecked often, and stops at the deadline
  // or once want bytes have arrived. One read can take up to 64 KiB, so the result may run past
  // want: with want 10, a 12-byte read returns all 12 bytes.
  std::string read_for(std::chrono::milliseconds d, std::size_t want = SIZE_MAX) const {
    std::string out;
    auto until = Clock::now() + d;
    while (Clock::now() < until && out.size() < want) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buf[65536];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) out.append(buf, n);
      }
    }
    return out;
  }
  int master = -1;
  int held_slave = -1;
  std::string path;
};

// All waits share one absolute deadline, and the loop stops on any status other than item, whether
// timeout or closed. Each delivered chunk is expected to be non-empty.
std::string drain(Receiver<Bytes>& rx, std::chrono::milliseconds d, std::size_t want = SIZE_MAX) {
  std::string out;
  auto until = Clock::now() + d;
  Bytes chunk;
  while (out.size() < want && rx.recv_until(until, chunk) == Receiver<Bytes>::Status::item) {
    EXPECT_FALSE(chunk.empty());
    out += chunk;
  }
  return out;
}

TEST(Serial, BytesBothWaysInOrder) {
  Pty pty;
  auto t = open_serial(pty.path, 9600);
  ASSERT_TRUE(t) << t.error();
  pty.write("User Name:");
  // 10 is the length of "User Name:", so drain returns as soon as the whole prompt has come
  // through.
  EXPECT_EQ(drain(t->output, 2s, 10), "User Name:");
  // Fifty separate sends must reach the master concatenated, in the order they were sent.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(t->writer.send("chunk" + std::to_string(i) + ";"));
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "chunk" + std::to_string(i) + ";";
  EXPECT_EQ(pty.read_for(3s, expected.size()), expected);
  t->close();
}

TEST(Serial, CloseEndsOutputPromptlyAndFreesThePort) {
  Pty pty;
  auto t = open_serial(pty.path, 115200);
  ASSERT_TRUE(t) << t.error();
  t->close();
  Bytes chunk;
  // After close, the output must report closed, not merely time out, within 2 s.
  EXPECT_EQ(t->output.recv_until(Clock::now() + 2s, chunk), Receiver<Bytes>::Status::closed);
  t->close = nullptr;
  // The same port opens again at once.
  auto again = open_serial(pty.path, 115200);
  ASSERT_TRUE(again) << again.error();
  pty.write("x");
  EXPECT_EQ(drain(again->output, 2s, 1), "x");
  // The closed writer refuses further bytes.
  auto until = Clock::now() + 2s;
  while (!t->writer.is_closed() && Clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(t->writer.send("late"));
  again->close();
}

TEST(Serial, SecondOpenWhileInUseIsBusy) {
  Pty pty;
  auto first = open_serial(pty.path, 9600);
  ASSERT_TRUE(first);
  auto second = open_serial(pty.path, 9600);
  ASSERT_FALSE(second);
  // The error text is "Could not open <path>: " followed by the system's message for the failure.
  EXPECT_EQ(second.error(), "Could not open " + pty.path + ": Device or resource busy");
  first->close();
}

TEST(Serial, HangUpEndsOutputWithoutSpinning) {
  Pty pty;
  auto t = open_serial(pty.path, 9600);
  ASSERT_TRUE(t);
  pty.write("bye");
  EXPECT_EQ(drain(t->output, 2s, 3), "bye");
  ::close(pty.held_slave);
  pty.held_slave = -1;
  pty.close_master();
  Bytes chunk;
  // std::clock counts CPU time used by the process, so more than 0.5 s of CPU during a wait of up
  // to 2 s would mean the reader kept waking on the hang-up.
  clock_t cpu_before = std::clock();
  EXPECT_EQ(t->output.recv_until(Clock::now() + 2s, chunk), Receiver<Bytes>::Status::closed);
  EXPECT_LT(double(std::clock() - cpu_before) / CLOCKS_PER_SEC, 0.5);
  t->close();
  // A second close must be harmless.
  t->close();
}

// A large paste waits for a slow line instead of failing the writer.
TEST(Serial, WriterWaitsForASlowLine) {
  Pty pty;
  auto t = open_serial(pty.path, 9600, SerialOptions{10ms});
  ASSERT_TRUE(t);
  std::string paste;
  for (int i = 0; paste.size() < 256 * 1024; ++i) paste += "line " + std::to_string(i) + "\r";
  ASSERT_TRUE(t->writer.send(paste));
  std::this_thread::sleep_for(300ms);  // nobody reads: the port stops taking bytes
  ASSERT_TRUE(t->writer.send("end"));
  // The 3 extra bytes are "end", which must follow the whole paste.
  EXPECT_EQ(pty.read_for(10s, paste.size() + 3), paste + "end");
  EXPECT_FALSE(t->writer.is_closed());
  t->close();
}

// Nothing reads the output: the port is left unread, the pty fills and the
// far end's writes wait; then everything arrives, in order.
TEST(Serial, AFloodingPeerIsHeldBackUntilTheOutputIsRead) {
  using namespace tv::testing;
  Pty pty;
  auto t = open_serial(pty.path, 115200);
  ASSERT_TRUE(t) << t.error();
  // The queue, one read past it, and the pty's own buffers.
  const std::size_t bound = 2 * output_queue_budget + (2 << 20);
  // The pattern runs 8 MiB past the bound, so the peer cannot finish before it is held back.
  const std::string pattern = flood_pattern(bound + (8 << 20));
  FloodProgress progress;
  std::atomic<bool> stop{false};
  ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  // The peer writes at most 4096 bytes at a time and records each offset. On EAGAIN or EINTR it
  // waits up to 100 ms for POLLOUT, and on any other error it gives up.
  std::thread peer([&] {
    std::size_t off = 0;
    while (off < pattern.size() && !stop) {
      ssize_t n = ::write(pty.master, pattern.data() + off, std::min<std::size_t>(4096, pattern.size() - off));
      if (n > 0) {
        off += static_cast<std::size_t>(n);
        progress.written = off;
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      pollfd p{pty.master, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
    // finished is set on every way out of the loop, so waiting for back-pressure can tell a
    // finished peer from a held one.
    progress.finished = true;
  });
  const std::size_t held_at = wait_until_held_back(progress, bound);
  EXPECT_LE(held_at, bound);
  const std::string got = drain(t->output, 120s, pattern.size());
  // stop is set before the join, so the peer leaves its loop even if it has not written
  // everything.
  stop = true;
  peer.join();
  EXPECT_EQ(difference(got, pattern), "");
  t->close();
}

TEST(Serial, OpenFailures) {
  auto none = open_serial("/nonexistent/ttyUSB9", 9600);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Could not open /nonexistent/ttyUSB9: No such file or directory");
  auto not_tty = open_serial("/dev/null", 9600);
  ASSERT_FALSE(not_tty);
  EXPECT_EQ(not_tty.error(), "Could not open /dev/null: Inappropriate ioctl for device");
  Pty pty;
  // A rate of 0 is refused with EINVAL's text.
  auto zero = open_serial(pty.path, 0);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error(), "Could not open " + pty.path + ": Invalid argument");
  // The failed open left the port free.
  auto ok = open_serial(pty.path, 250000);
  ASSERT_TRUE(ok) << ok.error();
  ok->close();
}

// Root passes the permission check, so an unprivileged child tries.
TEST(Serial, PermissionDeniedNamesTheDialoutGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
  Pty pty;
  ::chmod(pty.path.c_str(), 0600);
  int fds[2];
  // The child reports its result through the pipe, as either "opened" or the error text.
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // 65534 is used as the unprivileged id. If dropping privileges fails, the child exits with 2
    // having written nothing, and the message comparison fails.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    auto r = open_serial(pty.path, 9600);
    std::string msg = r ? "opened" : r.error();
    [[maybe_unused]] auto n = ::write(fds[1], msg.data(), msg.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // read sees end-of-file only after every write end is closed: the parent closed its own copy
  // above, and the child's copy closes when it exits.
  std::string msg;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(msg, "Permission denied opening " + pty.path +
                     ". On Linux, add yourself to the dialout group (sudo usermod -aG dialout "
                     "$USER) and log in again.");
}

}  // namespace
}  // namespace tv::transport
