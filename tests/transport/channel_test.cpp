#include "transport/channel.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <thread>
#include <vector>

namespace tv::transport {
namespace {

bool readable(int fd, int wait_ms = 0) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, wait_ms) == 1 && (p.revents & POLLIN);
}

// One step on a channel of strings with a budget of 10 bytes, and whether
// the sender has room afterwards.
struct Step {
  const char* what;  // "send <text>", "recv" or "drop receiver"
  bool room;
};

TEST(Channel, RoomFollowsTheBytesWaiting) {
  const std::vector<std::vector<Step>> cases = {
      {{"send abcd", true}, {"send efghij", false}, {"recv", true}, {"recv", true}},
      // One send may pass the budget by any amount; the next waits for room.
      {{"send 0123456789abcdef", false}, {"send x", false}, {"recv", true}, {"send 123456789", false},
       {"recv", true}, {"recv", true}},
      {{"send 12345", true}, {"send 12345", false}, {"recv", true}, {"send ", true}, {"send 12345", false},
       {"recv", true}, {"recv", true}, {"recv", true}},
      // Full, emptied and full again: the descriptor follows each time.
      {{"send 0123456789", false}, {"recv", true}, {"send 0123456789", false}, {"recv", true}},
      // A sender whose receiver is gone has room, so that its send fails.
      {{"send 0123456789ab", false}, {"drop receiver", true}},
  };
  for (bool fd_first : {true, false}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE("case " + std::to_string(i) + (fd_first ? ", descriptor made first" : ""));
      auto [tx, rx] = make_channel<std::string>(10);
      int fd = fd_first ? tx.room_fd() : -1;
      for (const Step& step : cases[i]) {
        const std::string what = step.what;
        SCOPED_TRACE(what);
        if (what.rfind("send ", 0) == 0) {
          EXPECT_TRUE(tx.send(what.substr(5)));
        } else if (what == "recv") {
          std::string got;
          EXPECT_EQ(rx.try_recv(got), Receiver<std::string>::Status::item);
        } else {
          rx.reset();
          EXPECT_FALSE(tx.send("late"));
        }
        if (!fd_first) fd = tx.room_fd();
        EXPECT_EQ(tx.has_room(), step.room);
        EXPECT_EQ(readable(fd), step.room);
        // Polling never takes the readiness away.
        EXPECT_EQ(readable(fd), step.room);
      }
    }
  }
}

TEST(Channel, ItemsWithoutASizeCountOneEach) {
  auto [tx, rx] = make_channel<int>(2);
  int fd = tx.room_fd();
  EXPECT_TRUE(tx.send(7));
  EXPECT_TRUE(readable(fd));
  EXPECT_TRUE(tx.send(8));
  EXPECT_FALSE(tx.has_room());
  EXPECT_FALSE(readable(fd));
  EXPECT_EQ(rx.recv(), 7);
  EXPECT_TRUE(readable(fd));
}

TEST(Channel, WithoutABudgetThereIsAlwaysRoom) {
  auto [tx, rx] = make_channel<std::string>();
  int fd = tx.room_fd();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(std::string(1 << 16, 'x')));
  EXPECT_TRUE(tx.has_room());
  EXPECT_TRUE(readable(fd));
  std::string got;
  while (rx.try_recv(got) == Receiver<std::string>::Status::item) EXPECT_EQ(got.size(), 1u << 16);
}

// A producer that waits on the room descriptor is woken by the receiver's
// takes, and what it sends arrives whole and in order.
TEST(Channel, AProducerWaitingForRoomIsWokenByTheReceiver) {
  auto [tx, rx] = make_channel<std::string>(64);
  std::thread producer([tx = std::move(tx)] {
    const int fd = tx.room_fd();
    for (int i = 0; i < 2000; ++i) {
      while (!tx.has_room())
        if (!readable(fd, 10000)) return;  // never woken: the receiver sees the stream end early
      tx.send(std::to_string(i) + ";");
    }
  });
  std::string expected, got;
  for (int i = 0; i < 2000; ++i) expected += std::to_string(i) + ";";
  while (auto item = rx.recv()) got += *item;
  producer.join();
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace tv::transport
