// The command runner's incremental examination against one given the whole
// capture at once: after every chunk both decide the same, keep the same
// text and cut the same output.

#include "json/utf8.hpp"
#include "session/examiner.hpp"
#include "session/whole_capture.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  using Kind = session::Examination::Kind;
  fuzz::Choices in(fuzz::as_text(data, size));
  std::uint8_t seed = in.byte();
  std::uint8_t flags = in.byte();
  // The whole-capture side costs the square of the length: keep inputs short.
  std::string stream = utf8::lossy(in.rest().substr(0, 2048));

  // The command is the stream's first line (its echo), the prompt the last.
  std::string_view sv = stream;
  std::string command(utf8::trim(sv.substr(0, std::min(sv.find_first_of("\r\n"), std::size_t(200)))));
  std::string prompt = "switch#";
  if (flags & 2) {
    std::string_view last = utf8::trim(sv);
    last = last.substr(last.find_last_of('\n') == std::string_view::npos ? 0 : last.find_last_of('\n') + 1);
    prompt = std::string(utf8::trim(last));
  }
  bool answer = flags & 1;
  // A question is answered at the look that shows it, or left standing, as
  // while the switch is still printing it.
  bool answer_at_once = !(flags & 8);

  session::CaptureExaminer inc(command, prompt, answer);
  session::WholeCapture ref(command, prompt, answer);
  for (auto chunk : fuzz::chunks(stream, seed)) {
    inc.append(chunk);
    ref.append(chunk);
    for (int look = 0; look < ((flags & 4) ? 2 : 1); ++look) {
      session::Examination a = inc.examine(), b = ref.examine();
      FUZZ_CHECK(a.kind == b.kind);
      FUZZ_CHECK(a.answer == b.answer);
      if (a.kind == Kind::confirm && answer_at_once) {
        inc.answered();
        ref.answered();
      }
      std::string text = ref.text();
      FUZZ_CHECK(inc.text() == text);
      if (a.kind == Kind::prompt || a.kind == Kind::prompt_candidate)
        FUZZ_CHECK(inc.result() == ref.result());
    }
  }
  return 0;
}
