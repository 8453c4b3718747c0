#include "json/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::utf8 {
namespace {

TEST(Utf8, Validity) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xEF\xBB\xBF" "bom", true},
      {"\xF0\x9F\x98\x80", true},
      {"caf\xE9", false},          // Latin-1
      {"\xC0\xAF", false},         // overlong
      {"\xED\xA0\x80", false},     // surrogate
      {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
      {"\xE2\x82", false},         // cut short
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid(c.bytes), c.ok) << c.bytes;
  // Each case again inside plain text, at every offset within an eight-byte word.
  for (const auto& c : cases)
    for (std::size_t at = 0; at < 17; ++at)
      EXPECT_EQ(valid(std::string(at, 'x') + c.bytes + std::string(9, 'y')), c.ok) << c.bytes << " at " << at;
}

TEST(Utf8, LossyReplacesMaximalInvalidPrefixes) {
  EXPECT_EQ(lossy("ok"), "ok");
  EXPECT_EQ(lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence is one replacement, not two.
  EXPECT_EQ(lossy("\xE2\x82z"), "\xEF\xBF\xBDz");
  EXPECT_EQ(lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy("keep \xEF\xBF\xBD"), "keep \xEF\xBF\xBD");
  EXPECT_EQ(lossy("caf\xC3\xA9"), "caf\xC3\xA9");
}

// Decodes `pieces` one after the other, then ends the stream.
std::string decode_all(const std::vector<std::string>& pieces) {
  StreamDecoder d;
  std::string out;
  for (const auto& p : pieces) out += d.decode(p);
  return out + d.finish();
}

TEST(Utf8, StreamDecodingDoesNotDependOnWhereTheStreamIsCut) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"B\xC3\xBChne R\xC3\xA9gie", "B\xC3\xBChne R\xC3\xA9gie"},
      {"\xE2\x80\x93 Saal \xE6\x97\xA5\xE6\x9C\xAC", "\xE2\x80\x93 Saal \xE6\x97\xA5\xE6\x9C\xAC"},
      {"\xF0\x9F\x8E\x9A\xF4\x8F\xBF\xBF", "\xF0\x9F\x8E\x9A\xF4\x8F\xBF\xBF"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80", "\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80"},
      {"keep \xEF\xBF\xBD", "keep " + r},
      {"a\xFF" "b\xFE", "a" + r + "b" + r},
      {"\x80\xBFx", r + r + "x"},
      {"\xC0\xAF \xC1\x81", r + r + " " + r + r},              // overlong two-byte
      {"\xE0\x80\xAF", r + r + r},                              // overlong three-byte
      {"\xF0\x8F\xBF\xBF", r + r + r + r},                       // overlong four-byte
      {"\xED\xA0\x80\xED\xBF\xBF", r + r + r + r + r + r},         // surrogates
      {"\xF4\x90\x80\x80\xF5\x80", r + r + r + r + r + r},         // beyond U+10FFFF
      {"\xE2\x82\xFF", r + r},                                  // cut, then an invalid byte
      {"\xF0\x9F\x8Ez", r + "z"},                               // cut, then ASCII
      {"\xE2\x82\xC3\xA9", r + "\xC3\xA9"},                      // cut, then a whole character
      {"\xF0\x9F\xF0\x9F\x8E\x9A", r + "\xF0\x9F\x8E\x9A"},
      {"x\xC3", "x" + r},                                       // cut at the end
      {"x\xF0\x9F\x8E", "x" + r},
      {"\xE2", r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    ASSERT_EQ(lossy(c.bytes), c.text);
    EXPECT_EQ(decode_all({c.bytes}), c.text);
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(decode_all(bytes), c.text);
    for (std::size_t i = 0; i <= c.bytes.size(); ++i)
      for (std::size_t j = i; j <= c.bytes.size(); ++j)
        EXPECT_EQ(decode_all({c.bytes.substr(0, i), c.bytes.substr(i, j - i), c.bytes.substr(j)}), c.text)
            << "cut at " << i << " and " << j;
  }
}

TEST(Utf8, StreamDecoderHoldsOnlyWhatTheNextPieceMayComplete) {
  StreamDecoder d;
  EXPECT_EQ(d.decode("caf\xC3"), "caf");
  EXPECT_EQ(d.decode(""), "");
  EXPECT_EQ(d.decode("\xA9\xE6"), "\xC3\xA9");
  EXPECT_EQ(d.decode("\x97"), "");
  EXPECT_EQ(d.decode("\xA5!"), "\xE6\x97\xA5!");
  EXPECT_EQ(d.finish(), "");
  // Ended while a character was still cut: one replacement, then a new stream.
  EXPECT_EQ(d.decode("\xF0\x9F\x8E"), "");
  EXPECT_EQ(d.finish(), "\xEF\xBF\xBD");
  EXPECT_EQ(d.finish(), "");
  EXPECT_EQ(d.decode("ok"), "ok");
}

TEST(Utf8, StreamDecoderPassesAWellFormedPieceThroughInItsOwnStorage) {
  StreamDecoder d;
  std::string piece = "interface gi1/0/1\r\n description B\xC3\xBChne\r\n";
  const char* storage = piece.data();
  std::string text = d.decode(std::move(piece));
  EXPECT_EQ(text, "interface gi1/0/1\r\n description B\xC3\xBChne\r\n");
  EXPECT_EQ(text.data(), storage);
  // Also when its last character is cut and held back.
  std::string cut = "interface gi1/0/2\r\n description \xE6\x97";
  storage = cut.data();
  text = d.decode(std::move(cut));
  EXPECT_EQ(text, "interface gi1/0/2\r\n description ");
  EXPECT_EQ(text.data(), storage);
  EXPECT_EQ(d.decode("\xA5"), "\xE6\x97\xA5");
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("  a b \t"), "a b");
  EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");         // NBSP, ideographic space
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");     // zero-width space is not white space
  EXPECT_EQ(trim("\xC2\x85\xE2\x80\xA8"), "");           // NEL, line separator
  EXPECT_EQ(trim_start(" \nx "), "x ");
  EXPECT_EQ(trim_end(" x\x0B\x0C"), " x");
  EXPECT_TRUE(is_white_space(0x200A));
  EXPECT_FALSE(is_white_space(0x200B));
  EXPECT_FALSE(is_white_space(0x1C));
}

TEST(Utf8, CountsAndCutsByScalar) {
  EXPECT_EQ(count_scalars("h\xC3\xA9llo"), 5u);
  EXPECT_EQ(take_scalars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(take_scalars("abc", 10), "abc");
  std::string s;
  append(s, 0x1F600);
  EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tv::utf8
