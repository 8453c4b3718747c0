#include "shell/event_queue.hpp"

namespace tv::shell {

void EventQueue::push(std::string name, json::OJson payload) {
  bool was_empty;
  {
    std::lock_guard lock(mu_);
    was_empty = queue_.empty();
    queue_.emplace_back(std::move(name), std::move(payload));
  }
  if (was_empty && wake_) wake_();
}

std::vector<QueuedEvent> EventQueue::take() {
  std::lock_guard lock(mu_);
  return std::exchange(queue_, {});
}

std::string batch_json(const std::vector<QueuedEvent>& batch) {
  json::OJson out = json::OJson::array();
  for (const auto& [name, payload] : batch) out.push_back(json::OJson::array({name, payload}));
  return json::dump(out);
}

}  // namespace tv::shell
