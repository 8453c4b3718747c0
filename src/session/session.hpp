#pragma once
// One live switch connection and the application state that holds the
// current one. The pump thread moves the switch's output into the capture
// buffer (while a command captures) and always out through the output sink.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/dialect.hpp"
#include "json/result.hpp"
#include "transport/transport.hpp"

namespace tv::session {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Called by the pump with the text of every output chunk (the output is
// decoded as one stream, so a chunk that only began a character gives none),
// then once with nullopt when the output has ended.
using OutputSink = std::function<void(const std::optional<std::string>&)>;

// Wakes one waiter per notification; a notification given while nobody
// waits is kept (at most one) for the next wait.
class Notifier {
 public:
  void notify_one();
  // True when woken (or a kept wake-up was waiting), false at `until`.
  bool wait_until(Clock::time_point until);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stored_ = false;
};

// The most a command's answer or a login may send into its capture. Far
// above the largest real output (a full running configuration or the MAC
// table of a big stack is a few MiB), so only a peer that never stops
// reaches it; memory stays bounded whatever the switch sends.
inline constexpr std::size_t kCaptureLimit = std::size_t{64} << 20;

struct SessionShared {
  // Set before the pump starts; tests use a smaller one.
  explicit SessionShared(std::size_t limit = kCaptureLimit) : capture_limit(limit) {}

  const std::size_t capture_limit;
  std::mutex mu;
  std::string buffer;
  // Under mu: the bytes captured since begin_capture, and whether the
  // capture went past capture_limit. Past it the pump adds nothing more to
  // the buffer (the sink still gets all of the output).
  std::size_t captured = 0;
  bool overflowed = false;
  Notifier notify;
  std::atomic<bool> capturing{false};

  // Set by the pump once the output has ended and the sink was told.
  std::mutex done_mu;
  std::condition_variable done_cv;
  bool pump_done = false;
};

struct RunnerTiming {
  milliseconds confirm_recheck_interval{500};
  milliseconds confirm_nudge_after{4000};
  // How long a prompt-looking last line that is not the session's prompt
  // must stand without further output before it ends a command, and a
  // question before it is answered.
  milliseconds prompt_settle{300};
  // After the deadline, the longest wait for more output: a slow console
  // still printing keeps the exchange going.
  milliseconds after_deadline_wait{1000};
};

class Session {
 public:
  Session(transport::Sender<transport::Bytes> writer, std::shared_ptr<SessionShared> shared,
          transport::TransportCloser close, config::Dialect dialect, RunnerTiming timing = {});

  transport::Sender<transport::Bytes> writer;
  std::shared_ptr<SessionShared> shared;
  std::mutex io_lock;
  const config::Dialect dialect;
  const RunnerTiming timing;

  std::string prompt() const;
  void set_prompt(std::string prompt);
  // Runs the closer the first time; later calls do nothing.
  void close();

 private:
  mutable std::mutex prompt_mu_;
  std::string prompt_;
  std::mutex close_mu_;
  transport::TransportCloser close_;
};

// Starts a fresh capture: an empty buffer, nothing counted, no overflow.
void begin_capture(Session& s);
// True once the capture since begin_capture went past the session's limit.
bool capture_overflowed(Session& s);
std::string take_capture(Session& s);
// Moves out what the buffer holds now; the capture stays on.
std::string drain_capture(Session& s);
// The same into `into`, whose old text is dropped.
void drain_capture(Session& s, std::string& into);
// Queues the bytes for the switch; "Not connected" once the writer has ended.
Result<void> send_bytes(Session& s, std::string_view bytes);
bool wait_output(Session& s, Clock::time_point until);
void close_session(Session& s);
// Waits until the session's pump has announced the end of its output.
bool wait_closed(Session& s, Clock::time_point until);
// True once the pump has seen the end of the output; every chunk it
// captured is in the buffer by then.
bool output_ended(Session& s);

// Starts the detached pump thread over the transport's output. No failure
// inside it (an allocation, a throwing sink) ends the process: the output
// ends there as if the connection had closed, and the session answers
// "Not connected".
void start_pump(transport::Receiver<transport::Bytes> output, std::shared_ptr<SessionShared> shared,
                OutputSink sink);
// Waits until every pump of the process has told its sink of the end; false
// at `until`. A program that exits after closing sessions uses it so that
// their ends are still reported.
bool wait_all_pumps_ended(Clock::time_point until);

inline constexpr std::string_view kNotConnectedToSwitch = "Not connected to a switch.";
inline constexpr std::string_view kNotConnected = "Not connected";

class AppState {
 public:
  // The current session, or "Not connected to a switch.".
  Result<std::shared_ptr<Session>> current_session();
  // Takes the current session out and closes it, under the lock; returns
  // it (or null), so a caller can wait for its end.
  std::shared_ptr<Session> close_current();
  // Stores `s`, closing whatever another caller stored in the meantime.
  void store(std::shared_ptr<Session> s);

 private:
  std::mutex mu_;
  std::shared_ptr<Session> session_;
};

}  // namespace tv::session
