/*
 * Tests a Notifier that keeps a single pending wake-up, the output pump that turns byte chunks
 * into UTF-8 text for a sink, and how Session and AppState close sessions. PumpRun feeds chunks
 * into a channel, starts the pump with capturing on, and records every sink call, so tests can
 * compare the call sequence and the shared capture buffer. Closing the sender ends the pump. The
 * pump then sends the sink a final nullopt and raises pump_done.
 */
#include "session/session.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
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
  // The notify comes 20ms after the wait begins, so this checks that a live waiter wakes well
  // before its 5s limit.
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    n.notify_one();
  });
  EXPECT_TRUE(n.wait_until(Clock::now() + 5s));
  t.join();
}

// A pump over a channel the test feeds, capturing, with a sink that records
// each call.
struct PumpRun {
  // Held through a shared_ptr that the sink lambda copies, so a pump that outlives the PumpRun
  // still records into valid memory.
  struct Seen {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::optional<std::string>> calls;
  };
  transport::Sender<transport::Bytes> tx;
  std::shared_ptr<SessionShared> shared = std::make_shared<SessionShared>();
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();

  // The chunks are sent before start_pump so the pump finds them already queued. Capturing is set
  // first so the pump's text also lands in shared->buffer.
  explicit PumpRun(const std::vector<transport::Bytes>& queued_first) {
    auto [t, rx] = transport::make_channel<transport::Bytes>();
    tx = std::move(t);
    for (const auto& c : queued_first) tx.send(c);
    shared->capturing = true;
    start_pump(std::move(rx), shared, [seen = seen](const std::optional<std::string>& text) {
      std::lock_guard lock(seen->mu);
      seen->calls.push_back(text);
      seen->cv.notify_all();
    });
  }
  bool wait_calls(std::size_t n) {
    std::unique_lock lock(seen->mu);
    return seen->cv.wait_for(lock, 10s, [&] { return seen->calls.size() >= n; });
  }
  bool wait_done() {
    std::unique_lock lock(shared->done_mu);
    return shared->done_cv.wait_for(lock, 10s, [&] { return shared->pump_done; });
  }
  std::vector<std::optional<std::string>> calls() {
    std::lock_guard lock(seen->mu);
    return seen->calls;
  }
  std::string buffer() {
    std::lock_guard lock(shared->mu);
    return shared->buffer;
  }
};

// UTF-8 bytes of the replacement character U+FFFD.
const std::string fffd = "\xEF\xBF\xBD";

TEST(Pump, ChunksWaitingTogetherStayChunksOfTheirOwn) {
  // Queued before the pump starts, so it finds them all at once.
  PumpRun run({"caf\xC3", "\xA9 ok\r\n", "\xFF", "", "switch#"});
  // Dropping the only sender ends the channel, which makes the pump finish.
  run.tx.reset();
  ASSERT_TRUE(run.wait_done());
  // The character cut between the first two chunks arrives whole; a chunk
  // that gives no text is not passed on.
  const std::vector<std::optional<std::string>> expected = {"caf", "\xC3\xA9 ok\r\n", fffd, "switch#",
                                                            std::nullopt};
  EXPECT_EQ(run.calls(), expected);
  // The buffer is the concatenation of every text the sink got.
  EXPECT_EQ(run.buffer(), "caf\xC3\xA9 ok\r\n" + fffd + "switch#");
}

TEST(Pump, ACharacterTheOutputEndsInTheMiddleOfIsOneReplacementBeforeTheEnd) {
  // The end found with the chunks, and the end found by a later wait.
  for (bool end_later : {false, true}) {
    SCOPED_TRACE(end_later ? "ended later" : "ended with the chunks");
    // "\xF0" and "\x9F\x8E" are three bytes of a four-byte sequence that never completes. Together
    // they become one fffd, not three.
    PumpRun run({"sw\xC3\xA9", "\xF0", "\x9F\x8E"});
    if (end_later) {
      // Waiting for the first call makes the pump hold the partial bytes across a wait before the
      // end arrives.
      ASSERT_TRUE(run.wait_calls(1));
    }
    run.tx.reset();
    ASSERT_TRUE(run.wait_done());
    const std::vector<std::optional<std::string>> expected = {"sw\xC3\xA9", fffd, std::nullopt};
    EXPECT_EQ(run.calls(), expected);
    EXPECT_EQ(run.buffer(), "sw\xC3\xA9" + fffd);
  }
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
  // close_current hands back the stored session and empties the slot. With the later
  // close_session, the close callback still fires only once.
  EXPECT_EQ(state.close_current(), s);
  close_session(*s);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(state.current_session());
  // With the receiver gone, the writer has ended, so sends fail.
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
  // Storing b over a closes a at once and leaves b open. Both share one channel.
  state.store(b);
  EXPECT_EQ(closed_a, 1);
  EXPECT_EQ(closed_b, 0);
  EXPECT_EQ((*state.current_session())->dialect, config::Dialect::aruba_aos_s);
  state.close_current();
  EXPECT_EQ(closed_b, 1);
}

}  // namespace
}  // namespace tv::session
