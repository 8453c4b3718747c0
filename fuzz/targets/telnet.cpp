// The telnet reader's negotiation parser: the same bytes in any chunking
// give the same data and answers, and what the writer escapes reads back as
// the data it came from.

#include "support.hpp"
#include "transport/telnet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  fuzz::Choices in(fuzz::as_text(data, size));
  std::uint8_t seed = in.byte();
  std::string_view stream = in.rest();

  transport::TelnetParser whole;
  transport::Bytes whole_data, whole_reply;
  whole.feed(stream, whole_data, whole_reply);

  transport::TelnetParser cut;
  transport::Bytes cut_data, cut_reply;
  for (auto chunk : fuzz::chunks(stream, seed)) cut.feed(chunk, cut_data, cut_reply);
  FUZZ_CHECK(cut_data == whole_data);
  FUZZ_CHECK(cut_reply == whole_reply);
  FUZZ_CHECK(cut.state() == whole.state());
  // Every answer is one three-byte command.
  FUZZ_CHECK(whole_reply.size() % 3 == 0);

  // The writer's escaping is undone by a reader: NUL bytes are the only loss.
  transport::TelnetParser back;
  transport::Bytes back_data, back_reply;
  back.feed(transport::telnet_escape(stream), back_data, back_reply);
  std::string want;
  for (char c : stream)
    if (c != '\0') want += c;
  FUZZ_CHECK(std::string(back_data.begin(), back_data.end()) == want);
  FUZZ_CHECK(back_reply.empty());
  FUZZ_CHECK(back.state() == transport::TelnetParseState::Data);
  return 0;
}
