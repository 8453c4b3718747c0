#include "transport/telnet.hpp"

#include <gtest/gtest.h>

#include <atomic>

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
