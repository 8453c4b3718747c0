#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include "shell/event_queue.hpp"

#include <atomic>
#include <thread>

namespace tv::shell {
namespace {

TEST(Envelope, CarriesTheValueOrTheBareErrorText) {
  EXPECT_EQ(envelope(json::OJson("x")), R"({"ok":"x"})");
  EXPECT_EQ(envelope(json::OJson()), R"({"ok":null})");
  EXPECT_EQ(envelope(json::OJson::array({1, 2})), R"({"ok":[1,2]})");
  EXPECT_EQ(envelope(err("Command Foo not found")), R"({"err":"Command Foo not found"})");
  // Text that looks like markup or script stays data.
  EXPECT_EQ(envelope(err("</script>\"\n")), R"({"err":"</script>\"\n"})");
}

TEST(BridgeMessage, IsReadOnlyWithTheLaunchKey) {
  const std::string key = new_bridge_key();
  EXPECT_EQ(key.size(), 48u);
  EXPECT_NE(key, new_bridge_key());

  struct Case {
    std::string text;
    bool dropped;
    bool answered_with_error;
  };
  const Case cases[] = {
      {R"({"kind":"invoke","name":"read_ports","args":{}})", true, false},
      {R"({"key":"wrong","kind":"invoke","name":"read_ports"})", true, false},
      {R"({"key":")" + key.substr(0, 47) + R"(","kind":"invoke","name":"x"})", true, false},
      {R"({"key":1,"kind":"invoke","name":"x"})", true, false},
      {"not json", true, false},
      {R"(["key"])", true, false},
      {R"({"key":")" + key + R"(","kind":"other","name":"x"})", false, true},
      {R"({"key":")" + key + R"(","kind":"invoke"})", false, true},
      {R"({"key":")" + key + R"(","kind":"call","name":7})", false, true},
  };
  for (const auto& c : cases) {
    auto m = parse_message(c.text, key);
    EXPECT_EQ(!m, c.dropped) << c.text;
    if (m) {
      EXPECT_EQ(!*m, c.answered_with_error) << c.text;
      if (!*m) {
        EXPECT_EQ(m->error(), "Malformed message from the page.");
      }
    }
  }

  auto m = parse_message(R"({"key":")" + key + R"(","kind":"invoke","name":"read_text_file","args":{"path":"/x"}})", key);
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->kind, MessageKind::invoke);
  EXPECT_EQ((*m)->name, "read_text_file");
  EXPECT_EQ((*m)->args, json::Json::parse(R"({"path":"/x"})"));

  auto no_args = parse_message(R"({"key":")" + key + R"(","kind":"call","name":"app|version"})", key);
  ASSERT_TRUE(no_args && *no_args);
  EXPECT_EQ((*no_args)->kind, MessageKind::call);
  EXPECT_TRUE((*no_args)->args.is_object());
}

TEST(BridgeScript, CarriesTheKeyOnce) {
  auto s = bridge_script("k3y");
  EXPECT_NE(s.find("'k3y'"), std::string::npos);
  EXPECT_EQ(s.find("@KEY@"), std::string::npos);
}

TEST(ContentType, FitsWhatTheWebViewNeeds) {
  EXPECT_EQ(content_type("/index.html"), "text/html; charset=utf-8");
  // A module script served as anything else leaves the page blank.
  EXPECT_EQ(content_type("/assets/index.js"), "text/javascript");
  EXPECT_EQ(content_type("/assets/index.css"), "text/css");
  EXPECT_EQ(content_type("/x.bin"), "application/octet-stream");
}

TEST(EventQueue, KeepsEachEmittersOrderAndWakesOncePerBatch) {
  std::atomic<int> wakes{0};
  // Room for a few events only, so that the emitters also wait for it.
  EventQueue q([&] { ++wakes; }, 200);
  constexpr int kPerThread = 2000;
  // Counted after each push returns, so at least this many have been queued.
  std::atomic<std::size_t> pushed{0};
  auto emitter = [&](const char* name) {
    for (int i = 0; i < kPerThread; ++i) {
      q.push(name, i);
      ++pushed;
    }
  };
  std::thread a(emitter, "terminal-data");
  std::thread b(emitter, "other");
  std::vector<QueuedEvent> all;
  int batches = 0;
  while (all.size() < 2 * kPerThread) {
    // Take only once two or more events wait (or the last one), so that every
    // batch but the last holds several events and a wake per push shows.
    const std::size_t done = pushed.load();
    if (done < all.size() + 2 && done < 2 * kPerThread) {
      std::this_thread::yield();
      continue;
    }
    auto batch = q.take();
    if (!batch.empty()) ++batches;
    all.insert(all.end(), batch.begin(), batch.end());
  }
  a.join();
  b.join();
  int next_a = 0, next_b = 0;
  for (const auto& [name, payload] : all) {
    int& next = name == "terminal-data" ? next_a : next_b;
    EXPECT_EQ(payload, next);
    ++next;
  }
  EXPECT_EQ(next_a, kPerThread);
  EXPECT_EQ(next_b, kPerThread);
  // Each batch began with one push to an empty queue, and only that push woke.
  EXPECT_LE(batches, kPerThread + 1);
  EXPECT_EQ(wakes.load(), batches);
}

TEST(EventQueue, ClosesASessionAfterItsLastOutput) {
  int wakes = 0;
  EventQueue q([&] { ++wakes; });
  q.push("terminal-data", "a");
  q.push("terminal-data", "b\"</script>");
  q.push("session-closed", nullptr);
  EXPECT_EQ(wakes, 1);
  auto batch = q.take();
  EXPECT_EQ(batch_json(batch),
            R"([["terminal-data","a"],["terminal-data","b\"</script>"],["session-closed",null]])");
  EXPECT_TRUE(q.take().empty());
  q.push("terminal-data", "c");
  EXPECT_EQ(wakes, 2);
}

// Runs `push` on a thread of its own until it either returns (the thread is
// joined) or waits for room in `q` (it is left waiting in `t`); true when it
// waits.
template <class Push>
bool waits_for_room(EventQueue& q, std::thread& t, std::atomic<bool>& returned, Push push) {
  const std::size_t before = q.waiting();
  t = std::thread([&returned, push] {
    push();
    returned = true;
  });
  while (!returned && q.waiting() == before) std::this_thread::yield();
  if (!returned) return true;
  t.join();
  return false;
}

TEST(EventQueue, APusherWaitsOverTheBudgetUntilTheQueueIsTaken) {
  EventQueue q(nullptr, 100);
  q.push("terminal-data", std::string(80, 'a'));

  std::thread pusher;
  std::atomic<bool> returned{false};
  ASSERT_TRUE(waits_for_room(q, pusher, returned, [&] { q.push("terminal-data", "b"); }))
      << "a push over the budget returned at once";
  auto first = q.take();
  pusher.join();
  ASSERT_EQ(first.size(), 1u);
  auto second = q.take();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].second, "b");

  // Alone in the queue an event may be larger than the budget; the next one
  // waits for it to be taken.
  std::thread big;
  std::atomic<bool> big_returned{false};
  if (waits_for_room(q, big, big_returned,
                     [&] { q.push("terminal-data", std::string(500, 'c')); })) {
    ADD_FAILURE() << "an event larger than the budget waited at an empty queue";
    q.take();
    big.join();
  }
  std::thread next;
  std::atomic<bool> next_returned{false};
  ASSERT_TRUE(waits_for_room(q, next, next_returned, [&] { q.push("session-closed", nullptr); }));
  EXPECT_EQ(q.take().size(), 1u);
  next.join();
  EXPECT_EQ(q.take().size(), 1u);
}

TEST(EventQueue, TheMainThreadNeverWaits) {
  // The queue belongs to the thread that makes it: that thread pushes far
  // past the budget while nobody takes.
  std::atomic<EventQueue*> queue{nullptr};
  std::atomic<bool> returned{false};
  std::atomic<bool> done{false};
  std::thread main_loop([&] {
    EventQueue q(nullptr, 10);
    queue = &q;
    for (int i = 0; i < 5; ++i) q.push("terminal-data", std::string(10, 'a'));
    returned = true;
    while (!done) std::this_thread::yield();
    queue = nullptr;
  });
  while (!returned && (!queue || queue.load()->waiting() == 0)) std::this_thread::yield();
  const bool waited = !returned;
  if (waited) queue.load()->close();
  done = true;
  main_loop.join();
  EXPECT_FALSE(waited) << "the thread that takes waited for itself";
}

TEST(EventQueue, CloseReleasesWaitingPushersAndDropsLaterEvents) {
  int wakes = 0;
  EventQueue q([&] { ++wakes; }, 10);
  q.push("terminal-data", std::string(10, 'a'));
  std::thread pushers[2];
  std::atomic<bool> returned[2] = {false, false};
  bool all_waited = true;
  for (int i = 0; i < 2; ++i)
    all_waited &= waits_for_room(q, pushers[i], returned[i], [&] { q.push("terminal-data", "b"); });
  q.close();
  for (auto& t : pushers)
    if (t.joinable()) t.join();
  EXPECT_TRUE(all_waited);
  EXPECT_TRUE(q.take().empty());

  // Nothing waits or wakes any more, on any thread.
  std::thread late;
  std::atomic<bool> late_returned{false};
  if (waits_for_room(q, late, late_returned, [&] {
        for (int i = 0; i < 10; ++i) q.push("terminal-data", std::string(10, 'c'));
      })) {
    ADD_FAILURE() << "a push after close waited";
    while (!late_returned) q.take();
    late.join();
  }
  q.push("session-closed", nullptr);
  EXPECT_TRUE(q.take().empty());
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace tv::shell
