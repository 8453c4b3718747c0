#pragma once
// What the command runner sees in a capture, worked out incrementally: new
// bytes have their escapes removed once, and each look searches only the
// capture's last lines, where a pager prompt, a question or the prompt can
// stand. The decisions are those of re-examining the whole escape-free
// capture after every chunk.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tv::session {

struct Examination {
  enum class Kind {
    none,
    pager,            // answer " "; the pager prompt is cut off the capture
    confirm,          // a question on the last line, whose answer is `answer`
    prompt,           // the session's own prompt: the command is done
    prompt_candidate  // looks like a prompt; done only once output has settled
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
  Examination examine();
  // The question just examined has been answered: it is no longer the last
  // line. Until then it may still grow, and each look chooses the answer
  // from all of it that has arrived.
  void answered();

  // The escape-free capture as examined so far.
  std::string_view text() const { return text_; }
  // The last line, after the last line feed.
  std::string_view last_line() const;
  // The command's output, for a capture that ends at a prompt.
  std::string result() const;
  // The same, made out of the capture itself, which is used up.
  std::string take_result();

 private:
  void strip_into_text(std::string_view pending);
  void note_escapes(std::size_t from, std::size_t to);
  void cut_at(std::size_t size);
  void keep_all();
  void strip_kept_text();
  void follow_echo();

  std::string command_;
  std::string trimmed_command_;
  std::string base_;
  bool answer_confirmations_;
  // The escape-free text, followed by raw bytes that may yet become an
  // escape sequence (exactly what escape removal leaves of them).
  std::string text_;
  std::size_t held_from_ = 0;
  // Where the escape-free text still holds an ESC, ascending.
  std::vector<std::size_t> escapes_;
  // The capture starts with the echo of the command, which may still be
  // arriving: text before echo_end_ is the user's, never a pager prompt or
  // a question. The echo is open while all of the text so far is (leading
  // white space and) the start of the command.
  bool echo_open_ = true;
  std::size_t echo_matched_ = 0;  // bytes of the trimmed command echoed so far
  std::size_t echo_end_ = 0;
};

}  // namespace tv::session
