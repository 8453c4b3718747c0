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
  std::string out = "[";
  for (const auto& [name, payload] : batch) {
    if (out.size() > 1) out += ',';
    out += '[';
    json::append_string(out, name);
    out += ',';
    json::dump_into(out, payload);
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace tv::shell
