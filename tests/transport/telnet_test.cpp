#include "transport/telnet.hpp"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <atomic>
#include <optional>

#include "transport/flood.hpp"
#include "transport/net_peers.hpp"

namespace tv::transport {
namespace {

using namespace tv::testing;

Bytes b(std::initializer_list<int> v) {
  Bytes out;
  for (int x : v) out.push_back(static_cast<char>(x));
  return out;
}

struct ParseCase {
  const char* name;
  Bytes in, data, reply;
};

// Every case is fed whole, split at every point, and byte by byte.
TEST(TelnetParser, EverySplitGivesTheSameResult) {
  const std::vector<ParseCase> cases = {
      {"will echo", b({255, 251, 1}), "", b({255, 253, 1})},
      {"will sga", b({255, 251, 3}), "", b({255, 253, 3})},
      {"will terminal type", b({255, 251, 24}), "", b({255, 254, 24})},
      {"do terminal type", b({255, 253, 24}), "", b({255, 252, 24})},
      {"do sga", b({255, 253, 3}), "", b({255, 251, 3})},
      {"do echo refused", b({255, 253, 1}), "", b({255, 252, 1})},
      {"wont and dont unanswered", b({255, 252, 1, 255, 254, 3, 255, 252, 24}), "", ""},
      {"subnegotiation vanishes", Bytes("ab") + b({255, 250, 24, 1, 255, 240}) + "cd", "abcd", ""},
      {"iac iac inside subnegotiation stays skipped", b({255, 250, 24, 255, 255, 7, 255, 240, 'x'}), "x", ""},
      {"escaped 255", Bytes("a") + b({255, 255}) + "b", Bytes("a") + b({255}) + "b", ""},
      {"nul dropped", Bytes("a") + b({0}) + "b\r" + b({0}), "ab\r", ""},
      {"nul runs around commands", b({0, 0, 'a', 0, 0, 255, 255, 0, 255, 251, 1, 0, 'b', 0}), "a\xff" "b", b({255, 253, 1})},
      {"other commands ignored", Bytes("a") + b({255, 241, 255, 249, 255, 244, 255, 246}) + "b", "ab", ""},
      {"repeated offers answered again", b({255, 251, 1, 255, 251, 1}), "", b({255, 253, 1, 255, 253, 1})},
      {"mixed", Bytes("login: ") + b({255, 251, 1, 255, 253, 24}) + "x", "login: x", b({255, 253, 1, 255, 252, 24})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      TelnetParser p;
      Bytes data, reply;
      p.feed(std::string_view(c.in).substr(0, cut), data, reply);
      p.feed(std::string_view(c.in).substr(cut), data, reply);
      EXPECT_EQ(data, c.data) << "cut at " << cut;
      EXPECT_EQ(reply, c.reply) << "cut at " << cut;
      EXPECT_EQ(p.state(), TelnetParseState::Data);
    }
    TelnetParser p;
    Bytes data, reply;
    for (char ch : c.in) p.feed(std::string_view(&ch, 1), data, reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(TelnetParser, StatesCarryOverBetweenReads) {
  TelnetParser p;
  Bytes data, reply;
  p.feed(b({255}), data, reply);
  EXPECT_EQ(p.state(), TelnetParseState::Command);
  p.feed(b({251}), data, reply);
  EXPECT_EQ(p.state(), TelnetParseState::OptionCode);
  p.feed(b({1, 255, 250, 5}), data, reply);
  EXPECT_EQ(p.state(), TelnetParseState::Subnegotiation);
  p.feed(b({255}), data, reply);
  EXPECT_EQ(p.state(), TelnetParseState::SubnegotiationIac);
  p.feed(b({240}), data, reply);
  EXPECT_EQ(p.state(), TelnetParseState::Data);
  EXPECT_EQ(reply, b({255, 253, 1}));
  EXPECT_EQ(data, "");
}

TEST(TelnetEscape, DoublesIacAndPadsLoneCarriageReturns) {
  const std::vector<std::pair<Bytes, Bytes>> cases = {
      {"ab\r", Bytes("ab\r") + b({0})},
      {"ab\r\n", "ab\r\n"},
      {"\n", "\n"},
      {"a\rb", Bytes("a\r") + b({0}) + "b"},
      {"\r\r\n", Bytes("\r") + b({0}) + "\r\n"},
      {b({255}), b({255, 255})},
      {b({'x', 255, 255}), b({'x', 255, 255, 255, 255})},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(telnet_escape(in), out);
}

// A raw TCP peer on a free loopback port: the switch's side of the socket.
class RawPeer {
 public:
  explicit RawPeer(int backlog = 4) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, backlog);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~RawPeer() {
    if (conn_ >= 0) ::close(conn_);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  int conn() const { return conn_; }

  bool accept_one() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return false;
    conn_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0;
  }
  void send(const Bytes& bytes) { ASSERT_EQ(::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // Exactly `n` bytes, or what came before the limit or the end.
  Bytes recv(std::size_t n, std::chrono::milliseconds limit = 5s) {
    Bytes out;
    auto end = Clock::now() + limit;
    while (out.size() < n && Clock::now() < end) {
      pollfd p{conn_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      char buf[4096];
      ssize_t r = ::recv(conn_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
  }
  // True when the client shut its sending side down.
  bool sees_end(std::chrono::milliseconds limit = 5s) {
    pollfd p{conn_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    char c;
    while (::recv(conn_, &c, 1, 0) == 1) {
    }
    return true;
  }
  void reset_conn() {
    linger l{1, 0};
    ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close_conn();
  }
  void close_conn() {
    ::close(conn_);
    conn_ = -1;
  }

 private:
  int fd_, conn_ = -1;
  std::uint16_t port_;
};

TEST(TelnetTransport, AnswersNegotiationAndDeliversOnlyData) {
  RawPeer peer;
  auto t = open_telnet("127.0.0.1", peer.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(peer.accept_one());

  peer.send(b({255, 251, 1, 255, 251, 24, 255, 253, 24, 255, 253, 3, 255, 252, 5, 255, 254, 6}));
  EXPECT_EQ(peer.recv(12), b({255, 253, 1, 255, 254, 24, 255, 252, 24, 255, 251, 3}));

  peer.send(Bytes("User") + b({255, 250, 24, 1}));
  peer.send(b({255, 240}) + " Name:" + b({0, 255, 255, 255}));
  peer.send(b({251, 3}));
  auto got = collect(t->output, [](const std::string& s) { return s.size() >= 11; });
  EXPECT_EQ(got.text, Bytes("User Name:") + b({255}));
  EXPECT_EQ(peer.recv(3), b({255, 253, 3}));
  t->close();
}

TEST(TelnetTransport, WriterEscapesEachChunk) {
  RawPeer peer;
  auto t = open_telnet("127.0.0.1", peer.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(peer.accept_one());
  ASSERT_TRUE(t->writer.send("ab\r"));
  ASSERT_TRUE(t->writer.send("ab\r\n"));
  ASSERT_TRUE(t->writer.send("\r"));
  ASSERT_TRUE(t->writer.send("\n"));
  ASSERT_TRUE(t->writer.send(b({255})));
  EXPECT_EQ(peer.recv(13), Bytes("ab\r") + b({0}) + "ab\r\n\r" + b({0}) + "\n" + b({255, 255}));
  t->close();
}

TEST(TelnetTransport, OutputEndsWhenTheSwitchCloses) {
  RawPeer peer;
  auto t = open_telnet("127.0.0.1", peer.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(peer.accept_one());
  peer.send("bye\r\n");
  peer.close_conn();
  auto got = collect(t->output, [](const std::string&) { return false; });
  EXPECT_TRUE(got.ended);
  EXPECT_EQ(got.text, "bye\r\n");
  t->close();
}

TEST(TelnetTransport, CloseEndsOutputWhileTheSwitchKeepsTalking) {
  RawPeer peer;
  auto t = open_telnet("127.0.0.1", peer.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(peer.accept_one());
  std::atomic<bool> stop{false};
  std::thread chatter([&] {
    while (!stop) {
      ::send(peer.conn(), "x\r\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(2ms);
    }
  });
  peer.send("log line\r\n");
  ASSERT_TRUE(collect(t->output, contains("log line")).text.size());
  t->close();
  EXPECT_TRUE(output_ends(t->output, 2s));
  stop = true;
  chatter.join();
  EXPECT_TRUE(peer.sees_end());
}

TEST(TelnetTransport, DroppingTheWriterShutsTheSendingSide) {
  RawPeer peer;
  auto t = open_telnet("127.0.0.1", peer.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(peer.accept_one());
  t->writer.send("last");
  t->writer.reset();
  EXPECT_EQ(peer.recv(4), "last");
  EXPECT_TRUE(peer.sees_end());
  // The reader goes on: output still arrives.
  peer.send("still here");
  EXPECT_EQ(collect(t->output, contains("still here")).text, "still here");
  t->close();
}

TEST(TelnetTransport, AResetConnectionFailsLaterSends) {
  RawPeer peer;
  auto t = open_telnet("127.0.0.1", peer.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(peer.accept_one());
  peer.reset_conn();
  EXPECT_TRUE(output_ends(t->output, 5s));
  auto end = Clock::now() + 5s;
  bool failed = false;
  while (!failed && Clock::now() < end) {
    failed = !t->writer.send("show clock\r");
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(failed);
  t->close();
}

TEST(TelnetTransport, ConnectFailures) {
  const auto closed = free_port();
  auto refused = open_telnet("127.0.0.1", closed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Could not connect to 127.0.0.1:" + std::to_string(closed) + ": Connection refused");

  // A listener whose backlog is full never completes a handshake.
  RawPeer full(0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(full.port());
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(s);
  }
  std::this_thread::sleep_for(100ms);
  auto start = Clock::now();
  auto hung = open_telnet("127.0.0.1", full.port(), 400ms);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error(), "Timed out connecting to 127.0.0.1:" + std::to_string(full.port()));
  EXPECT_GE(Clock::now() - start, 350ms);
  for (int s : fillers) ::close(s);
}

// What a flooding switch sends, the data the transport should pass on and
// the answers it should give.
struct TelnetFlood {
  std::string name;
  Bytes stream, data, answers;
  bool answers_read_meanwhile = true;  // the peer takes our answers while the output is unread
  // Where the peer stops writing until the transport has had time to read
  // all it wrote (none: it never stops).
  std::size_t pause_at = SIZE_MAX;
};

enum class Negotiation { do_option, will_option, subnegotiation, escaped_iac };

struct NegotiationBytes {
  Bytes in, data, answer;
};

NegotiationBytes negotiation(Negotiation n) {
  switch (n) {
    case Negotiation::do_option:
      return {b({255, 253, 24}), "", b({255, 252, 24})};
    case Negotiation::will_option:
      return {b({255, 251, 1}), "", b({255, 253, 1})};
    case Negotiation::subnegotiation:
      return {b({255, 250, 24, 0}) + "vt100" + b({255, 240}), "", ""};
    case Negotiation::escaped_iac:
      return {b({255, 255}), b({255}), ""};
  }
  return {};
}

// The pattern's lines with a negotiation after each. With `split`, the one
// after the line that fills the output queue is of that kind, and the peer
// pauses `split_after` bytes into it: the read that fills the queue ends
// inside it, its rest waiting in the socket.
TelnetFlood negotiating_flood(std::size_t data_size, std::optional<Negotiation> split = {},
                              std::size_t split_after = 0) {
  TelnetFlood f;
  const std::string pattern = flood_pattern(data_size);
  for (std::size_t i = 0, line = 0; i < pattern.size(); i += 16, ++line) {
    const Bytes text = pattern.substr(i, 16);
    f.stream += text;
    f.data += text;
    auto kind = static_cast<Negotiation>(line % 4);
    const bool fills = split && f.pause_at == SIZE_MAX && f.data.size() >= output_queue_budget;
    if (fills) {
      kind = *split;
      f.pause_at = f.stream.size() + split_after;
    }
    const auto n = negotiation(kind);
    f.stream += n.in;
    f.data += n.data;
    f.answers += n.answer;
  }
  return f;
}

// Only negotiations, and a switch that never takes our answers meanwhile.
TelnetFlood answers_unread_flood(std::size_t size) {
  TelnetFlood f{"answers not taken", "login: ", "login: ", {}, false};
  while (f.stream.size() < size) {
    f.stream += b({255, 253, 24});
    f.answers += b({255, 252, 24});
  }
  return f;
}

// Writes the flood and takes the answers: the switch's side of one case.
struct FloodingSwitch {
  const TelnetFlood& flood;
  int fd;
  FloodProgress progress;
  std::atomic<bool> take_answers, stop{false}, done{false};
  Bytes answers;
  std::thread thread;

  FloodingSwitch(const TelnetFlood& f, int conn)
      : flood(f), fd(conn), take_answers(f.answers_read_meanwhile), thread([this] { run(); }) {}
  ~FloodingSwitch() { finish(); }

  void finish() {
    for (auto until = Clock::now() + 30s; !done && Clock::now() < until;) std::this_thread::sleep_for(10ms);
    stop = true;
    if (thread.joinable()) thread.join();
  }

  // Until our side has taken every byte written, then a little longer.
  void let_it_all_be_read() {
    for (auto until = Clock::now() + 5s; Clock::now() < until;) {
      int unsent = 0;
      if (::ioctl(fd, TIOCOUTQ, &unsent) != 0 || unsent == 0) break;
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(200ms);
  }

  void run() {
    const Bytes& stream = flood.stream;
    std::size_t off = 0;
    while (!stop) {
      if (off == stream.size() && !progress.finished) {
        ::shutdown(fd, SHUT_WR);
        progress.finished = true;
      }
      if (off == flood.pause_at) let_it_all_be_read();
      pollfd p{fd, static_cast<short>(take_answers ? POLLIN : 0), 0};
      if (off < stream.size()) p.events |= POLLOUT;
      ::poll(&p, 1, 50);
      if (p.revents & POLLOUT) {
        std::size_t end = std::min(off + 4096, stream.size());
        if (off < flood.pause_at) end = std::min(end, flood.pause_at);
        ssize_t n = ::send(fd, stream.data() + off, end - off, MSG_NOSIGNAL);
        if (n > 0) progress.written = off += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      }
      if (p.revents & POLLIN) {
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) answers.append(buf, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      }
    }
    done = true;
  }
};

// A switch writing as fast as the transport takes its bytes; the output is
// not read until the switch is held back, then all of it, and every answer
// arrives once, in order. The switch's socket buffer is kept small, so what
// it wrote is what the transport and the kernel hold.
TEST(TelnetTransport, AFloodingSwitchIsHeldBackUntilTheOutputIsRead) {
  const std::size_t sndbuf = 256 * 1024;
  // The queue, one read past it, our socket's buffer and the peer's (the
  // kernel doubles what is asked for).
  const std::size_t bound = 2 * output_queue_budget + tcp_receive_buffer_max() + 2 * sndbuf + (1 << 20);
  const std::size_t flood_size = bound + (8 << 20);
  std::vector<TelnetFlood> cases;
  cases.push_back({"plain data", flood_pattern(flood_size), flood_pattern(flood_size)});
  cases.push_back(negotiating_flood(flood_size));
  cases.back().name = "negotiations between the lines";
  cases.push_back(answers_unread_flood(flood_size));
  // The queue fills inside a negotiation, wherever in it.
  const std::pair<Negotiation, std::size_t> splits[] = {
      {Negotiation::do_option, 1},      {Negotiation::do_option, 2},      {Negotiation::will_option, 2},
      {Negotiation::subnegotiation, 1}, {Negotiation::subnegotiation, 4}, {Negotiation::subnegotiation, 10},
      {Negotiation::escaped_iac, 1},
  };
  for (auto [kind, after] : splits) {
    cases.push_back(negotiating_flood(output_queue_budget + (2 << 20), kind, after));
    cases.back().name = "split " + std::to_string(after) + " bytes into negotiation " +
                        std::to_string(static_cast<int>(kind));
  }
  for (const TelnetFlood& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer peer;
    auto t = open_telnet("127.0.0.1", peer.port());
    ASSERT_TRUE(t) << t.error();
    ASSERT_TRUE(peer.accept_one());
    ::setsockopt(peer.conn(), SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    ::fcntl(peer.conn(), F_SETFL, ::fcntl(peer.conn(), F_GETFL) | O_NONBLOCK);

    FloodingSwitch sw(c, peer.conn());
    const std::size_t held_at = wait_until_held_back(sw.progress, bound);
    EXPECT_LE(held_at, bound);
    sw.take_answers = true;
    auto got = collect(t->output, [](const std::string&) { return false; }, 120s);
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(difference(got.text, c.data), "");
    // Our side ends its writing once the writer is gone and all is sent.
    t->writer.reset();
    sw.finish();
    EXPECT_EQ(difference(sw.answers, c.answers), "");
    t->close();
  }
}

// Held back with nobody reading, the transport still lets the connection go
// at close, and its output ends.
TEST(TelnetTransport, CloseEndsTheConnectionWhileTheQueueIsFull) {
  RawPeer peer;
  auto t = open_telnet("127.0.0.1", peer.port());
  ASSERT_TRUE(t) << t.error();
  ASSERT_TRUE(peer.accept_one());
  const TelnetFlood flood{"plain", flood_pattern(64 << 20), "", ""};
  ::fcntl(peer.conn(), F_SETFL, ::fcntl(peer.conn(), F_GETFL) | O_NONBLOCK);
  FloodingSwitch sw(flood, peer.conn());
  EXPECT_LT(wait_until_held_back(sw.progress, flood.stream.size() - 1), flood.stream.size());
  t->close();
  // Nothing is read: the switch sees the connection go all the same.
  for (auto until = Clock::now() + 30s; !sw.done && Clock::now() < until;) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(sw.done);
  EXPECT_TRUE(output_ends(t->output, 30s));
}

// busybox's telnetd negotiates for real and runs a small console behind it.
TEST(TelnetTransport, TalksToBusyboxTelnetd) {
  const char* busybox = "/bin/busybox";
  if (!std::filesystem::exists(busybox) || run_quiet(std::string(busybox) + " telnetd --help 2>&1 | grep -q telnetd") != 0) {
    GTEST_SKIP() << "busybox telnetd is not installed";
  }
  TempDir dir;
  write_file(dir / "console", "#!/bin/sh\nprintf 'switch> '\nexec cat\n", true);
  const auto port = free_port();
  Process telnetd({busybox, "telnetd", "-F", "-b", "127.0.0.1", "-p", std::to_string(port), "-l",
                   (dir / "console").string()});
  ASSERT_TRUE(wait_port(port));
  auto t = open_telnet("127.0.0.1", port);
  ASSERT_TRUE(t) << t.error();
  auto banner = collect(t->output, contains("switch> "));
  EXPECT_NE(banner.text.find("switch> "), std::string::npos) << banner.text;
  EXPECT_EQ(banner.text.find('\xff'), std::string::npos);
  ASSERT_TRUE(t->writer.send("show clock\r"));
  auto echo = collect(t->output, contains("show clock"));
  EXPECT_NE(echo.text.find("show clock"), std::string::npos) << echo.text;
  t->close();
  EXPECT_TRUE(output_ends(t->output, 2s));
}

}  // namespace
}  // namespace tv::transport
