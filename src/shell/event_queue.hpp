#pragma once
// Events on their way to the page. Any thread may push; the main loop takes
// the whole queue once per turn and hands it to the page in one script call.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.hpp"

namespace tv::shell {

using QueuedEvent = std::pair<std::string, json::OJson>;

class EventQueue {
 public:
  // `wake` runs (on the pushing thread, outside the lock) when an event
  // arrives at an empty queue; it schedules one drain.
  explicit EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void push(std::string name, json::OJson payload);
  std::vector<QueuedEvent> take();

 private:
  std::function<void()> wake_;
  std::mutex mu_;
  std::vector<QueuedEvent> queue_;
};

// The batch as the page's deliver function reads it: [[name, payload], ...].
std::string batch_json(const std::vector<QueuedEvent>& batch);

}  // namespace tv::shell
