#pragma once
// Channels between threads: many senders, one receiver. The receiver sees
// the end of the stream once every sender is gone; senders see a failed send
// once the receiver is gone. A receiver can also hand out an eventfd that is
// readable while items (or the end) are waiting, so an I/O thread can poll a
// socket and the channel together.
//
// A channel may have a byte budget. A send never waits: a sender that should
// not outrun its receiver asks has_room() before producing more, and polls
// room_fd() while there is none, so the budget is passed by one item at most
// per sender. A string counts its size, any other item one.

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tv::transport {

namespace detail {

template <class T>
std::size_t item_size(const T& item) {
  if constexpr (requires { item.size(); })
    return item.size();
  else
    return 1;
}

template <class T>
struct ChannelState {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver_alive = true;
  int event_fd = -1;
  std::size_t budget = 0;  // 0: unbounded
  std::size_t queued = 0;  // the sizes of the waiting items
  int room_fd = -1;
  bool room_raised = false;  // room_fd holds a count

  bool has_room() const { return !receiver_alive || budget == 0 || queued < budget; }

  // Keeps room_fd readable exactly while has_room() holds.
  void update_room() {
    if (room_fd < 0) return;
    const bool room = has_room();
    if (room == room_raised) return;
    std::uint64_t n = 1;
    [[maybe_unused]] auto r = room ? ::write(room_fd, &n, sizeof n) : ::read(room_fd, &n, sizeof n);
    room_raised = room;
  }

  void signal() {
    if (event_fd >= 0) {
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(event_fd, &one, sizeof one);
    }
    cv.notify_one();
  }
  ~ChannelState() {
    if (event_fd >= 0) ::close(event_fd);
    if (room_fd >= 0) ::close(room_fd);
  }
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Sender(const Sender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard lock(s_->mu);
      ++s_->senders;
    }
  }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { reset(); }

  // False when the receiver is gone (or this sender was reset).
  bool send(T item) const {
    if (!s_) return false;
    std::lock_guard lock(s_->mu);
    if (!s_->receiver_alive) return false;
    const std::size_t size = detail::item_size(item);
    s_->items.push_back(std::move(item));
    s_->queued += size;
    s_->update_room();
    s_->signal();
    return true;
  }

  // Whether the queue is under its budget (always, without one), or the
  // receiver is gone, so that the next send fails and tells so.
  bool has_room() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mu);
    return s_->has_room();
  }

  // An eventfd that polls readable exactly while has_room() holds; only to
  // poll, never to read. Owned by the channel; -1 when it cannot be made.
  int room_fd() const {
    if (!s_) return -1;
    std::lock_guard lock(s_->mu);
    if (s_->room_fd < 0) {
      s_->room_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      s_->room_raised = false;
      s_->update_room();
    }
    return s_->room_fd;
  }

  bool is_closed() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mu);
    return !s_->receiver_alive;
  }

  void reset() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mu);
      if (--s_->senders == 0) s_->signal();
    }
    s_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    reset();
    s_ = std::move(o.s_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { reset(); }

  // The next item, or nullopt once every sender is gone and nothing is left.
  std::optional<T> recv() {
    std::unique_lock lock(s_->mu);
    s_->cv.wait(lock, [&] { return !s_->items.empty() || s_->senders == 0; });
    return pop_locked();
  }

  enum class Status { item, timeout, closed };

  // Waits until `deadline` at the most.
  Status recv_until(std::chrono::steady_clock::time_point deadline, T& out) {
    std::unique_lock lock(s_->mu);
    if (!s_->cv.wait_until(lock, deadline, [&] { return !s_->items.empty() || s_->senders == 0; }))
      return Status::timeout;
    auto item = pop_locked();
    if (!item) return Status::closed;
    out = std::move(*item);
    return Status::item;
  }

  // Never waits.
  Status try_recv(T& out) { return recv_until(std::chrono::steady_clock::time_point::min(), out); }

  // An eventfd that polls readable while items or the end are waiting; the
  // receiver drains it with every take. Owned by the channel.
  int event_fd() {
    std::lock_guard lock(s_->mu);
    if (s_->event_fd < 0) {
      s_->event_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (!s_->items.empty() || s_->senders == 0) s_->signal();
    }
    return s_->event_fd;
  }

  bool valid() const { return s_ != nullptr; }

  void reset() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mu);
      s_->receiver_alive = false;
      s_->items.clear();
      s_->queued = 0;
      s_->update_room();
    }
    s_.reset();
  }

 private:
  std::optional<T> pop_locked() {
    std::optional<T> item;
    if (!s_->items.empty()) {
      item = std::move(s_->items.front());
      s_->items.pop_front();
      s_->queued -= detail::item_size(*item);
      s_->update_room();
    }
    if (s_->event_fd >= 0) {
      std::uint64_t n;
      [[maybe_unused]] auto r = ::read(s_->event_fd, &n, sizeof n);
      // Re-arm while more is waiting, so a poller is woken again.
      if (!s_->items.empty() || s_->senders == 0) s_->signal();
    }
    return item;
  }

  std::shared_ptr<detail::ChannelState<T>> s_;
};

// `budget` 0 is a channel without a budget.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t budget = 0) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->budget = budget;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace tv::transport
