/*
 * Implements the byte-bounded event queue. push measures each event, waits off the main thread
 * while the event would push the queue over its budget, then appends it and wakes the drain when
 * the queue was empty. take empties the queue and frees waiting pushers, and close drops
 * everything from then on. batch_json turns a taken batch into the page's array of pairs.
 */
#include "shell/event_queue.hpp"

namespace tv::shell {

namespace {

// What an event holds while it waits; other events than terminal text are
// rare and small, so measuring them by their JSON text costs little.
std::size_t event_bytes(const std::string& name, const json::OJson& payload) {
  if (payload.is_string()) return name.size() + payload.get_ref<const std::string&>().size();
  return name.size() + json::dump(payload).size();
}

}  // namespace

void EventQueue::push(std::string name, json::OJson payload) {
  const std::size_t size = event_bytes(name, payload);
  bool was_empty;
  {
    std::unique_lock lock(mu_);
    if (std::this_thread::get_id() != main_) {
      // An empty queue always fits, so a single event larger than the budget still goes in;
      // closed_ lets close() end the wait.
      const auto fits = [&] { return closed_ || bytes_ == 0 || bytes_ + size <= budget_; };
      if (!fits()) {
        ++waiting_;
        room_.wait(lock, fits);
        --waiting_;
      }
    }
    // Checked after the wait as well, so a pusher released by close() drops its event.
    if (closed_) return;
    was_empty = queue_.empty();
    queue_.emplace_back(std::move(name), std::move(payload));
    bytes_ += size;
  }
  // Only the push that finds the queue empty wakes, so one drain is scheduled for each batch.
  if (was_empty && wake_) wake_();
}

std::vector<QueuedEvent> EventQueue::take() {
  std::vector<QueuedEvent> out;
  {
    std::lock_guard lock(mu_);
    out = std::exchange(queue_, {});
    bytes_ = 0;
  }
  room_.notify_all();
  return out;
}

void EventQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    queue_.clear();
    bytes_ = 0;
  }
  room_.notify_all();
}

std::size_t EventQueue::waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

std::string batch_json(const std::vector<QueuedEvent>& batch) {
  std::string out = "[";
  for (const auto& [name, payload] : batch) {
    // The text is longer than "[" only once an element is in, so a comma goes before every element
    // but the first.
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
