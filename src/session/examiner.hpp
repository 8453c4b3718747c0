#pragma once
// What the command runner sees in a capture, worked out incrementally: new
// bytes have their escapes removed once, each character is scanned once
// (lines a pager answer may still cut, again at each look), and the pager
// search looks only at the capture's last lines. The decisions are those of
// examining the whole escape-free capture after every chunk.
//
// The command's output is what the switch prints after its echo, up to the
// prompt line that follows; text before the echo (log lines, a reprinted
// prompt, a late line of the command before) is nobody's output.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tv::session {

struct Examination {
  enum class Kind {
    none,
    pager,            // answer " "; the pager prompt is cut off the capture
    confirm,          // a question after the echo, followed by no prompt line; its answer is `answer`
    prompt,           // the session's own prompt after the echo: the command is done
    prompt_candidate  // a prompt line; done only once output has settled
  };
  Kind kind = Kind::none;
  std::string answer;
};

// The text before a prompt's first "(" or else before its final "#" or ">".
std::string prompt_base(std::string_view prompt);

class CaptureExaminer {
 public:
  CaptureExaminer(std::string_view command, std::string_view session_prompt,
                  bool answer_confirmations);

  // New bytes from the capture buffer, in arrival order.
  void append(std::string_view raw);
  // What the capture asks for now. A prompt or prompt_candidate also marks
  // where the command's output ends: prompt_line() and result() use it.
  Examination examine();
  // The question just examined has been answered: it is no longer the last
  // line. Until then it may still grow, and each look chooses the answer
  // from all of it that has arrived.
  void answered();

  // The escape-free capture as examined so far.
  std::string_view text() const { return text_; }
  // The last line, after the last line feed.
  std::string_view last_line() const;
  // The prompt line the last examination ended at (the last line when it
  // ended at none).
  std::string_view prompt_line() const;
  // The command's output, for a capture that ends at a prompt: what follows
  // the echo, up to the prompt line.
  std::string result() const;
  // The same, made out of the capture itself, which is used up.
  std::string take_result();

  // Whether the switch's echo of the whole command has been seen.
  bool echoed() const { return done_.complete; }

 private:
  // Following the echo and sorting the lines, one character at a time. The
  // echo of a command may come after other text (log lines, a reprinted
  // prompt, a late line of the command before) and be broken up: wrapped at
  // the terminal's width (CR LF, or a space and CR), interrupted by a log
  // line and then reprinted with the prompt, redrawn after a CR, or
  // scrolled sideways (backspaces, "$" and the visible tail). `m` holds the
  // command positions the current segment (the text since the last CR or
  // LF) may have reached; `r` those a new segment may start from.
  struct Scan {
    std::vector<unsigned char> m, r;
    bool alive = true;          // m holds a position: the segment may be echo
    std::size_t high = 0;       // the furthest position reached
    bool complete = false;      // the whole command has been echoed
    std::size_t echo_end = 0;   // just after it (the last time it was)
    int prompt = 0;             // characters of a prompt at the segment's start; -1: none
    bool dollar = true;         // a "$" here may stand for scrolled-off text
    std::size_t segment = 0;    // characters in the segment so far
    std::size_t row_start = 0;  // the current line, after the last line feed
    bool row_alive = false;     // its last segment was still echo at its end
    // The last complete line after the echo that is a prompt line, and the
    // last one holding a question with no prompt line after it.
    std::size_t prompt_row = kNone, prompt_row_end = 0;
    std::size_t question_row = kNone, question_row_end = 0;
    std::size_t pos = 0;  // how far the text has been scanned
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  Scan fresh_scan() const;
  void scan(Scan& s, std::size_t to) const;
  bool step(Scan& s, char c) const;
  void segment_break(Scan& s) const;
  void row_end(Scan& s, std::size_t lf) const;
  std::size_t output_start(const Scan& s) const { return s.complete ? s.echo_end : 0; }
  void text_changed_from(std::size_t at);
  std::size_t lines_between(std::size_t from, std::size_t row, std::size_t most) const;
  void cut_to_output(std::string& out) const;

  void strip_into_text(std::string_view pending);
  void note_escapes(std::size_t from, std::size_t to);
  void cut_at(std::size_t size);
  void keep_all();
  void strip_kept_text();

  std::string command_;
  std::string trimmed_command_;
  std::string prompt_;  // the session's prompt as the command was sent
  std::string base_;
  bool answer_confirmations_;
  // The command holds a pager prompt or a question of its own: such a match
  // is the user's text until the switch has echoed the whole command, and
  // in a line that may still be its echo.
  bool gated_ = false;
  // The escape-free text, followed by raw bytes that may yet become an
  // escape sequence (exactly what escape removal leaves of them).
  std::string text_;
  std::size_t held_from_ = 0;
  // Where the escape-free text still holds an ESC, ascending.
  std::vector<std::size_t> escapes_;
  // The scan of the lines a pager answer can no longer cut (those before
  // the pager search's window), and of everything examined so far.
  Scan kept_;
  Scan done_;
  std::size_t answered_upto_ = 0;  // lines starting before it hold no new question
  std::size_t end_ = kNone;        // the end of the prompt line the capture ends at
  std::size_t end_row_ = 0;        // its start
};

}  // namespace tv::session
