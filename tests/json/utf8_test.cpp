#include "json/utf8.hpp"

#include <gtest/gtest.h>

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
