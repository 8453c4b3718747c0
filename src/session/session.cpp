#include "session/session.hpp"

#include <thread>
#include <vector>

#include "json/utf8.hpp"

namespace tv::session {

namespace {

struct PumpCount {
  std::mutex mu;
  std::condition_variable cv;
  std::size_t running = 0;
};

PumpCount& pumps() {
  static PumpCount count;
  return count;
}

void pump_ended() {
  {
    std::lock_guard lock(pumps().mu);
    --pumps().running;
  }
  pumps().cv.notify_all();
}

}  // namespace

void Notifier::notify_one() {
  {
    std::lock_guard lock(mu_);
    stored_ = true;
  }
  cv_.notify_one();
}

bool Notifier::wait_until(Clock::time_point until) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_until(lock, until, [&] { return stored_; })) return false;
  stored_ = false;
  return true;
}

Session::Session(transport::Sender<transport::Bytes> w, std::shared_ptr<SessionShared> sh,
                 transport::TransportCloser c, config::Dialect d, RunnerTiming t)
    : writer(std::move(w)), shared(std::move(sh)), dialect(d), timing(t), close_(std::move(c)) {}

std::string Session::prompt() const {
  std::lock_guard lock(prompt_mu_);
  return prompt_;
}

void Session::set_prompt(std::string p) {
  std::lock_guard lock(prompt_mu_);
  prompt_ = std::move(p);
}

void Session::close() {
  std::lock_guard lock(close_mu_);
  if (!close_) return;
  auto closer = std::move(close_);
  close_ = nullptr;
  closer();
}

void begin_capture(Session& s) {
  {
    std::lock_guard lock(s.shared->mu);
    s.shared->buffer.clear();
    s.shared->captured = 0;
    s.shared->overflowed = false;
  }
  s.shared->capturing.store(true);
}

bool capture_overflowed(Session& s) {
  std::lock_guard lock(s.shared->mu);
  return s.shared->overflowed;
}

std::string take_capture(Session& s) {
  s.shared->capturing.store(false);
  return drain_capture(s);
}

std::string drain_capture(Session& s) {
  std::string out;
  drain_capture(s, out);
  return out;
}

void drain_capture(Session& s, std::string& into) {
  into.clear();
  std::lock_guard lock(s.shared->mu);
  // Swapped, so both sides keep their storage from one chunk to the next.
  into.swap(s.shared->buffer);
}

Result<void> send_bytes(Session& s, std::string_view bytes) {
  if (!s.writer.send(transport::Bytes(bytes))) return err(std::string(kNotConnected));
  return {};
}

bool wait_output(Session& s, Clock::time_point until) { return s.shared->notify.wait_until(until); }

void close_session(Session& s) { s.close(); }

bool output_ended(Session& s) {
  std::lock_guard lock(s.shared->done_mu);
  return s.shared->pump_done;
}

bool wait_closed(Session& s, Clock::time_point until) {
  std::unique_lock lock(s.shared->done_mu);
  return s.shared->done_cv.wait_until(lock, until, [&] { return s.shared->pump_done; });
}

namespace {

// Adds the texts to the capture, up to the capture limit; true when the
// waiter is to be woken (new text, or the capture has just overflowed).
bool capture(SessionShared& shared, const std::vector<std::string>& texts) {
  std::lock_guard lock(shared.mu);
  if (shared.overflowed) return false;
  for (const auto& text : texts) {
    if (text.size() > shared.capture_limit - shared.captured) {
      shared.overflowed = true;
      return true;
    }
    shared.buffer += text;
    shared.captured += text.size();
  }
  return true;
}

void pump_output(transport::Receiver<transport::Bytes>& output, SessionShared& shared,
                 const OutputSink& sink) {
  // The chunks are decoded as one stream, so a character cut between two
  // reads arrives whole; a chunk that only began one gives no text. Chunks
  // that are already waiting are captured together, so a fast stream wakes
  // the runner once per burst rather than once per chunk.
  utf8::StreamDecoder decoder;
  std::vector<std::string> texts;
  auto keep = [&texts](std::string text) {
    if (!text.empty()) texts.push_back(std::move(text));
  };
  bool ended = false;
  while (!ended) {
    auto first = output.recv();
    texts.clear();
    if (first)
      keep(decoder.decode(std::move(*first)));
    else
      ended = true;
    for (transport::Bytes more; !ended && texts.size() < 64;) {
      auto status = output.try_recv(more);
      if (status == transport::Receiver<transport::Bytes>::Status::closed) ended = true;
      if (status != transport::Receiver<transport::Bytes>::Status::item) break;
      keep(decoder.decode(std::move(more)));
    }
    // A sequence the output ended in the middle of is one U+FFFD, captured
    // and shown before the end is announced.
    if (ended) keep(decoder.finish());
    if (texts.empty()) continue;
    if (shared.capturing.load() && capture(shared, texts)) shared.notify.notify_one();
    if (sink)
      for (const auto& text : texts) sink(text);
  }
}

}  // namespace

void start_pump(transport::Receiver<transport::Bytes> output, std::shared_ptr<SessionShared> shared,
                OutputSink sink) {
  auto body = [output = std::move(output), shared = std::move(shared),
               sink = std::move(sink)]() mutable {
    try {
      pump_output(output, *shared, sink);
    } catch (...) {
      // Out of memory while decoding or capturing, or a sink that threw:
      // the output ends here, as if the connection had closed.
    }
    // The transport's sends fail from now on, so it stops reading.
    output.reset();
    if (sink) {
      try {
        sink(std::nullopt);
      } catch (...) {
      }
    }
    {
      std::lock_guard lock(shared->done_mu);
      shared->pump_done = true;
    }
    shared->done_cv.notify_all();
    // A command waiting for output learns at once that none will come.
    shared->notify.notify_one();
    pump_ended();
  };
  {
    std::lock_guard lock(pumps().mu);
    ++pumps().running;
  }
  try {
    std::thread(std::move(body)).detach();
  } catch (...) {
    pump_ended();
    throw;
  }
}

bool wait_all_pumps_ended(Clock::time_point until) {
  std::unique_lock lock(pumps().mu);
  return pumps().cv.wait_until(lock, until, [] { return pumps().running == 0; });
}

Result<std::shared_ptr<Session>> AppState::current_session() {
  std::lock_guard lock(mu_);
  if (!session_) return err(std::string(kNotConnectedToSwitch));
  return session_;
}

std::shared_ptr<Session> AppState::close_current() {
  std::lock_guard lock(mu_);
  auto s = std::move(session_);
  session_.reset();
  if (s) close_session(*s);
  return s;
}

void AppState::store(std::shared_ptr<Session> s) {
  std::lock_guard lock(mu_);
  if (session_) close_session(*session_);
  session_ = std::move(s);
}

}  // namespace tv::session
