#include "session/runner.hpp"

#include <mutex>

#include "json/amounts.hpp"
#include "json/utf8.hpp"
#include "session/examiner.hpp"

namespace tv::session {

std::string timeout_message(std::string_view command) {
  return "Timed out waiting for the switch to finish `" + std::string(command) + "`.";
}

std::string overflow_message(std::string_view command, std::size_t limit) {
  return "The switch sent more than " + amount_text(limit) + " in answer to `" +
         std::string(command) + "`; the command was abandoned.";
}

Result<std::string> run_command(Session& s, std::string_view command,
                                std::chrono::milliseconds timeout, bool answer_confirmations) {
  std::lock_guard exchange(s.io_lock);
  begin_capture(s);
  auto fail = [&](Error e) -> Result<std::string> {
    take_capture(s);
    return e;
  };
  std::string line(command);
  line += '\r';
  if (auto sent = send_bytes(s, line); !sent) return fail(std::move(sent).take_error());

  const auto deadline = Clock::now() + timeout;
  CaptureExaminer ex(command, s.prompt(), answer_confirmations);
  bool answer_outstanding = false;
  Clock::time_point answered_at{};
  bool output_since_answer = false;
  auto last_output = Clock::now();

  std::string fresh;
  for (;;) {
    // Read before the drain, so that an ended output (or a capture past its
    // limit) is seen only with all of its text already taken.
    const bool ended = output_ended(s);
    const bool overflowed = capture_overflowed(s);
    drain_capture(s, fresh);
    auto now = Clock::now();
    if (!fresh.empty()) {
      last_output = now;
      output_since_answer = true;
      ex.append(fresh);
    }
    Examination e = ex.examine();
    // Nothing more is captured: only a prompt already in hand ends the
    // exchange well; a pager or a question is left unanswered.
    if (overflowed && e.kind != Examination::Kind::prompt)
      return fail(err(overflow_message(command, s.shared->capture_limit)));
    bool settling = false;
    switch (e.kind) {
      case Examination::Kind::pager:
        if (auto sent = send_bytes(s, e.answer); !sent) return fail(std::move(sent).take_error());
        break;
      case Examination::Kind::confirm:
        // A switch printing a byte at a time shows the question's first
        // words before its answer choices: answer once it has finished.
        if (now - last_output < s.timing.prompt_settle) {
          settling = true;
          break;
        }
        ex.answered();
        answer_outstanding = true;
        answered_at = now;
        output_since_answer = false;
        if (auto sent = send_bytes(s, e.answer); !sent) return fail(std::move(sent).take_error());
        break;
      case Examination::Kind::prompt_candidate:
        if (now - last_output < s.timing.prompt_settle) {
          settling = true;
          break;
        }
        [[fallthrough]];
      case Examination::Kind::prompt: {
        s.set_prompt(std::string(utf8::trim(ex.prompt_line())));
        std::string out = ex.take_result();
        take_capture(s);
        return out;
      }
      case Examination::Kind::none:
        if (answer_outstanding && !output_since_answer &&
            now - answered_at > s.timing.confirm_nudge_after) {
          answer_outstanding = false;
          if (auto sent = send_bytes(s, "\r"); !sent) return fail(std::move(sent).take_error());
        }
        break;
    }

    if (ended) return fail(err(std::string(kNotConnected)));

    // Past the deadline each wait lasts up to after_deadline_wait; only such
    // a wait that runs out in full ends the exchange.
    const auto began = Clock::now();
    const bool overdue = began >= deadline;
    auto until = overdue ? began + s.timing.after_deadline_wait : deadline;
    if (answer_outstanding) until = std::min(until, began + s.timing.confirm_recheck_interval);
    if (settling) until = std::min(until, last_output + s.timing.prompt_settle);
    if (wait_output(s, until)) continue;
    if (overdue && Clock::now() >= began + s.timing.after_deadline_wait)
      return fail(err(timeout_message(command)));
  }
}

}  // namespace tv::session
