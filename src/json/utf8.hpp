#pragma once
// UTF-8 helpers shared by every module that looks inside text: validation,
// lossy decoding, Unicode White_Space and scalar-counted cuts.

#include <cstddef>
#include <string>
#include <string_view>

namespace tv::utf8 {

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool valid(std::string_view bytes);

// Decodes the scalar at bytes[i] and advances i past it. An ill-formed
// sequence yields U+FFFD and advances past its maximal invalid prefix (at
// least one byte), the usual replacement practice.
char32_t next(std::string_view bytes, std::size_t& i);

// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Decodes a byte stream that arrives in pieces, as `lossy` decodes the whole
// stream: a sequence cut by the end of one piece waits for the next, so only
// bytes that are ill-formed in the stream become U+FFFD.
class StreamDecoder {
 public:
  // The text decodable so far; a cut sequence at the end (at most 3 bytes)
  // is held back. A well-formed piece while nothing is held comes back as it is.
  std::string decode(std::string piece);
  // At the end of the stream: one U+FFFD for a sequence still held, else "".
  std::string finish();

 private:
  char held_[3] = {};
  std::size_t held_size_ = 0;
};

void append(std::string& out, char32_t c);

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c);

// Trims White_Space scalars from both ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

std::size_t count_scalars(std::string_view text);

// The longest prefix holding at most `limit` scalars.
std::string_view take_scalars(std::string_view text, std::size_t limit);

}  // namespace tv::utf8
