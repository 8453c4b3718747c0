#include "transport/telnet.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

#include "transport/tcp_connect.hpp"

namespace tv::transport {

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_ECHO = 1, OPT_SGA = 3;
constexpr std::size_t read_chunk = 65536;
// The writer takes the next chunk only once the socket has taken most of the
// bytes before it, and the reader waits while this many of our answers are
// not taken, so a switch that stops reading cannot make us queue without end.
constexpr std::size_t out_high_water = 64 * 1024;

void append3(Bytes& out, unsigned char a, unsigned char b, unsigned char c) {
  out.push_back(static_cast<char>(a));
  out.push_back(static_cast<char>(b));
  out.push_back(static_cast<char>(c));
}

}  // namespace

void TelnetParser::feed(std::string_view in, Bytes& data, Bytes& reply) {
  using S = TelnetParseState;
  const char* const p = in.data();
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    if (state_ == S::Data) {
      // Plain data goes over in runs up to the next IAC, without its NULs.
      const void* iac = std::memchr(p + i, IAC, n - i);
      const std::size_t stop = iac ? static_cast<const char*>(iac) - p : n;
      while (i < stop) {
        const void* nul = std::memchr(p + i, 0, stop - i);
        const std::size_t end = nul ? static_cast<const char*>(nul) - p : stop;
        data.append(p + i, end - i);
        i = nul ? end + 1 : stop;
      }
      if (i < n) {
        state_ = S::Command;
        ++i;
      }
      continue;
    }
    const char ch = p[i++];
    auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case S::Data:  // taken in runs above
        break;
      case S::Command:
        if (b >= WILL && b <= DONT) {
          verb_ = b;
          state_ = S::OptionCode;
        } else if (b == SB) {
          state_ = S::Subnegotiation;
        } else {
          if (b == IAC) data.push_back(ch);
          state_ = S::Data;
        }
        break;
      case S::OptionCode:
        if (verb_ == WILL)
          append3(reply, IAC, (b == OPT_ECHO || b == OPT_SGA) ? DO : DONT, b);
        else if (verb_ == DO)
          append3(reply, IAC, b == OPT_SGA ? WILL : WONT, b);
        state_ = S::Data;
        break;
      case S::Subnegotiation:
        if (b == IAC) state_ = S::SubnegotiationIac;
        break;
      case S::SubnegotiationIac:
        state_ = b == SE ? S::Data : S::Subnegotiation;
        break;
    }
  }
}

Bytes telnet_escape(std::string_view chunk) {
  Bytes out;
  out.reserve(chunk.size() + 4);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    auto b = static_cast<unsigned char>(chunk[i]);
    out.push_back(chunk[i]);
    if (b == IAC)
      out.push_back(static_cast<char>(IAC));
    else if (b == '\r' && (i + 1 == chunk.size() || chunk[i + 1] != '\n'))
      out.push_back('\0');
  }
  return out;
}

namespace {

// One thread per connection does the reading, the negotiation answers and
// the writing, so nothing is shared but the channels. The socket is left
// unread while the output is over its budget or too many of our answers
// wait for the switch to take them, so that a switch sending faster than
// we pass its bytes on is held back by TCP; the parser keeps its place.
struct TelnetIo {
  int fd;
  std::shared_ptr<Wakeup> stop;
  Sender<Bytes> output;
  Receiver<Bytes> input;
  TelnetParser parser;
  Bytes pending;  // whole chunks on their way to the socket
  // The runs of `pending`, in order: negotiation answers (true) or input.
  std::deque<std::pair<bool, std::size_t>> runs;
  std::size_t answers_pending = 0;
  bool reading = true;
  bool input_open = true;   // the writer channel still has senders
  bool writer_done = false;

  void end_writer() {
    writer_done = true;
    pending.clear();
    runs.clear();
    answers_pending = 0;
    input.reset();
    ::shutdown(fd, SHUT_WR);
  }

  void end_reader() {
    reading = false;
    output.reset();
  }

  // `room`: whether the output had room when last asked. One answer serves
  // the whole turn, so that room coming between two questions cannot leave
  // the loop polling neither the socket nor the room fd.
  bool may_read(bool room) const { return reading && answers_pending < out_high_water && room; }

  void queue(const Bytes& bytes, bool answer) {
    if (bytes.empty()) return;
    pending += bytes;
    if (!runs.empty() && runs.back().first == answer)
      runs.back().second += bytes.size();
    else
      runs.emplace_back(answer, bytes.size());
    if (answer) answers_pending += bytes.size();
  }

  void sent(std::size_t n) {
    pending.erase(0, n);
    while (n > 0) {
      auto& [answer, size] = runs.front();
      const std::size_t k = std::min(n, size);
      if (answer) answers_pending -= k;
      size -= k;
      n -= k;
      if (size == 0) runs.pop_front();
    }
  }

  // False when the socket has nothing more for now, or is not to be read.
  bool read_once() {
    char buf[read_chunk];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    if (n <= 0) {
      end_reader();
      return false;
    }
    Bytes data, reply;
    parser.feed(std::string_view(buf, static_cast<std::size_t>(n)), data, reply);
    if (!reply.empty()) {
      // The writer is gone: the answer cannot be delivered.
      if (writer_done) {
        end_reader();
        return false;
      }
      queue(reply, true);
    }
    if (!data.empty() && !output.send(std::move(data))) end_reader();
    // Answers go out before the next read.
    return reply.empty() && may_read(output.has_room());
  }

  void take_input() {
    while (input_open && pending.size() < out_high_water) {
      Bytes chunk;
      auto st = input.try_recv(chunk);
      if (st == Receiver<Bytes>::Status::timeout) break;
      if (st == Receiver<Bytes>::Status::closed) {
        input_open = false;
        break;
      }
      queue(telnet_escape(chunk), false);
    }
  }

  void write_pending() {
    while (!pending.empty()) {
      ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) return end_writer();
      sent(static_cast<std::size_t>(n));
    }
  }

  void loop() {
    const int room_fd = output.room_fd();
    while (reading || !writer_done) {
      const bool room = output.has_room();
      const bool readable = may_read(room);
      pollfd p[4] = {{stop->fd(), POLLIN, 0}, {fd, 0, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
      if (readable) p[1].events |= POLLIN;
      if (!writer_done && !pending.empty()) p[1].events |= POLLOUT;
      if (p[1].events == 0) p[1].fd = -1;
      if (!writer_done && input_open && pending.size() < out_high_water) p[2].fd = input.event_fd();
      if (reading && !room) p[3].fd = room_fd;
      int n = ::poll(p, 4, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[0].revents) break;
      // A few reads in a row before polling again; answers go out between.
      if (readable && (p[1].revents & (POLLIN | POLLHUP | POLLERR)))
        for (int i = 0; i < 16 && read_once(); ++i) {
        }
      if (!writer_done) {
        if (p[2].revents) take_input();
        write_pending();
        if (!writer_done && !input_open && pending.empty()) end_writer();
      }
    }
  }

  void run() {
    // Whatever fails, running out of memory included, ends this connection
    // the ordinary way: the output ends and later sends fail.
    try {
      loop();
    } catch (...) {
    }
    output.reset();
    input.reset();
    ::close(fd);
  }
};

}  // namespace

Result<Transport> open_telnet(const std::string& host, std::uint16_t port,
                              std::chrono::milliseconds connect_timeout) {
  auto c = tcp_connect(host, port, std::chrono::steady_clock::now() + connect_timeout);
  const std::string where = host + ":" + std::to_string(port);
  if (c.timed_out) return err("Timed out connecting to " + where);
  if (c.fd < 0) return err("Could not connect to " + where + ": " + c.error);

  int one = 1;
  ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  auto [out_tx, out_rx] = make_channel<Bytes>(output_queue_budget);
  auto [in_tx, in_rx] = make_channel<Bytes>();
  auto stop = std::make_shared<Wakeup>();
  auto io = std::make_unique<TelnetIo>(TelnetIo{c.fd, stop, std::move(out_tx), std::move(in_rx)});
  std::thread([io = std::move(io)] { io->run(); }).detach();
  return Transport{std::move(in_tx), std::move(out_rx), wakeup_closer(stop)};
}

Result<Transport> open_telnet(const std::string& host, std::uint16_t port) {
  return open_telnet(host, port, telnet_connect_timeout);
}

}  // namespace tv::transport
