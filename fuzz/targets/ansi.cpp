// Escape removal and the console text rules: removing escapes chunk by
// chunk, holding back an unfinished escape, gives what removing them from
// the whole text does; prompt, output cleaning and error lines take any text.

#include "drivers/text.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  fuzz::Choices in(fuzz::as_text(data, size));
  std::uint8_t seed = in.byte();
  std::string text = utf8::lossy(in.rest());

  std::string whole = drivers::strip_ansi(text);
  FUZZ_CHECK(whole.size() <= text.size());
  std::string cut, held;
  for (auto chunk : fuzz::chunks(text, seed)) {
    std::string pending = held + std::string(chunk);
    std::size_t used = drivers::strip_ansi_stable(pending, cut);
    FUZZ_CHECK(used <= pending.size());
    held = pending.substr(used);
  }
  cut += held;
  FUZZ_CHECK(cut == whole);

  for (std::size_t at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at + 1))
    FUZZ_CHECK(drivers::escape_at(std::string_view(text).substr(at)) <= text.size() - at);

  std::string_view first_line = std::string_view(whole).substr(0, whole.find('\n'));
  std::string out = drivers::clean_output(whole, first_line);
  FUZZ_CHECK(out.size() <= whole.size());
  if (auto e = drivers::find_cli_error(whole)) FUZZ_CHECK(e->size() <= whole.size());
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t nl = whole.find('\n', start);
    std::string_view line = std::string_view(whole).substr(start, nl - start);
    if (drivers::is_prompt_line(line)) FUZZ_CHECK(utf8::trim_end(line).size() <= 81);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  (void)drivers::search(drivers::pager_regex(), whole);
  (void)drivers::search(drivers::confirm_regex(), whole);
  FUZZ_CHECK(utf8::valid(drivers::to_lower(text)));
  return 0;
}
