#pragma once
// Events on their way to the page. Any thread may push; the main loop takes
// the whole queue and hands it to the page in one script call.
//
// The queue is bounded by the bytes of its payloads: a thread other than the
// main one that pushes while the queue is over its budget waits until the
// main loop takes it, so a switch printing faster than the page shows it is
// slowed down rather than buffered here. The main thread itself never waits
// (it is the one that takes).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/reader.hpp"

namespace tv::shell {

using QueuedEvent = std::pair<std::string, json::OJson>;

// Payload bytes that may wait for the page before a pusher waits. Terminal
// output dominates; a few MiB keep the page busy for a good while.
inline constexpr std::size_t kEventQueueBudget = std::size_t{4} << 20;

class EventQueue {
 public:
  // `wake` runs (on the pushing thread, outside the lock) when an event
  // arrives at an empty queue; it schedules one drain. The thread that
  // constructs the queue is the main thread, the one that takes.
  explicit EventQueue(std::function<void()> wake, std::size_t budget = kEventQueueBudget)
      : wake_(std::move(wake)), budget_(budget), main_(std::this_thread::get_id()) {}

  // Waits, unless on the main thread, while the queued payloads would go
  // over the budget; an event alone in the queue may be larger than it.
  void push(std::string name, json::OJson payload);
  std::vector<QueuedEvent> take();
  // The window is going away: waiting pushers are released, and this and
  // every later push drops its event without waiting.
  void close();
  // Pushers waiting for room now.
  std::size_t waiting() const;

 private:
  std::function<void()> wake_;
  const std::size_t budget_;
  const std::thread::id main_;
  mutable std::mutex mu_;
  std::condition_variable room_;
  std::vector<QueuedEvent> queue_;
  std::size_t bytes_ = 0;
  std::size_t waiting_ = 0;
  bool closed_ = false;
};

// The batch as the page's deliver function reads it: [[name, payload], ...].
std::string batch_json(const std::vector<QueuedEvent>& batch);

}  // namespace tv::shell
