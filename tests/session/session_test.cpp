#include "session/session.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tv::session {
namespace {

using namespace std::chrono_literals;

TEST(Notifier, KeepsOneWakeUpForTheNextWait) {
  Notifier n;
  EXPECT_FALSE(n.wait_until(Clock::now() + 10ms));
  n.notify_one();
  n.notify_one();
  // Kept even when the instant has passed already; only one is kept.
  EXPECT_TRUE(n.wait_until(Clock::now() - 1s));
  EXPECT_FALSE(n.wait_until(Clock::now() + 10ms));
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    n.notify_one();
  });
  EXPECT_TRUE(n.wait_until(Clock::now() + 5s));
  t.join();
}

TEST(Pump, ChunksWaitingTogetherStayChunksOfTheirOwn) {
  // Queued before the pump starts, so it finds them all at once.
  auto [tx, rx] = transport::make_channel<transport::Bytes>();
  const std::vector<transport::Bytes> chunks = {"caf\xC3", "\xA9 ok\r\n", "\xFF", "", "switch#"};
  for (const auto& c : chunks) tx.send(c);
  tx.reset();
  auto shared = std::make_shared<SessionShared>();
  shared->capturing = true;
  struct Seen {
    std::mutex mu;
    std::vector<std::optional<std::string>> calls;
  };
  auto seen = std::make_shared<Seen>();
  start_pump(std::move(rx), shared, [seen](const std::optional<std::string>& text) {
    std::lock_guard lock(seen->mu);
    seen->calls.push_back(text);
  });
  {
    std::unique_lock lock(shared->done_mu);
    ASSERT_TRUE(shared->done_cv.wait_for(lock, 10s, [&] { return shared->pump_done; }));
  }
  // Each chunk is decoded by itself: the split character is lost.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::optional<std::string>> expected = {"caf" + fffd, fffd + " ok\r\n", fffd, "",
                                                            "switch#", std::nullopt};
  std::lock_guard lock(seen->mu);
  EXPECT_EQ(seen->calls, expected);
  std::lock_guard buffer(shared->mu);
  EXPECT_EQ(shared->buffer, "caf" + fffd + fffd + " ok\r\n" + fffd + "switch#");
}

TEST(Session, ClosesOnceAndFailsSendsAfterTheWriterEnds) {
  auto [tx, rx] = transport::make_channel<transport::Bytes>();
  int closes = 0;
  auto s = std::make_shared<Session>(tx, std::make_shared<SessionShared>(), [&] { ++closes; },
                                     config::Dialect::cisco_cbs);
  AppState state;
  EXPECT_EQ(state.current_session().error(), "Not connected to a switch.");
  state.store(s);
  ASSERT_TRUE(state.current_session());
  EXPECT_TRUE(send_bytes(*s, "show clock\r"));
  transport::Bytes got;
  ASSERT_EQ(rx.try_recv(got), transport::Receiver<transport::Bytes>::Status::item);
  EXPECT_EQ(got, "show clock\r");
  EXPECT_EQ(state.close_current(), s);
  close_session(*s);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(state.current_session());
  rx.reset();
  EXPECT_EQ(send_bytes(*s, "x").error(), "Not connected");
}

TEST(Session, StoringOverAnotherClosesIt) {
  int closed_a = 0, closed_b = 0;
  auto [tx, rx] = transport::make_channel<transport::Bytes>();
  auto a = std::make_shared<Session>(tx, std::make_shared<SessionShared>(), [&] { ++closed_a; },
                                     config::Dialect::cisco_cbs);
  auto b = std::make_shared<Session>(tx, std::make_shared<SessionShared>(), [&] { ++closed_b; },
                                     config::Dialect::aruba_aos_s);
  AppState state;
  state.store(a);
  state.store(b);
  EXPECT_EQ(closed_a, 1);
  EXPECT_EQ(closed_b, 0);
  EXPECT_EQ((*state.current_session())->dialect, config::Dialect::aruba_aos_s);
  state.close_current();
  EXPECT_EQ(closed_b, 1);
}

}  // namespace
}  // namespace tv::session
