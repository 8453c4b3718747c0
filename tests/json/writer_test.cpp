/*
 * Checks the project's JSON string escaping and value serialiser against the library's own compact
 * dump, which replaces invalid UTF-8. It uses a fixed table of strings, random byte strings and a
 * record holding every kind of value. Each test compares byte for byte, so any change to escaping
 * or number formatting must match the library's output exactly.
 */
#include <gtest/gtest.h>

#include <random>

#include "json/reader.hpp"

namespace tv::json {
namespace {

// What the library's own serialiser writes: the text ours must match.
std::string library_dump(const OJson& v) { return v.dump(-1, ' ', false, OJson::error_handler_t::replace); }

// One input string and the exact quoted JSON text that append_string must produce for it.
struct StringCase {
  std::string text;
  std::string json;
};

TEST(AppendString, EscapesAndReplacesAsTheLibraryDoes) {
  // The UTF-8 encoding of U+FFFD, which stands in for each maximal invalid prefix in the expected
  // output.
  const std::string fffd = "\xEF\xBF\xBD";
  const StringCase cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},
      {"a\r\nb\tc\bd\fe", R"("a\r\nb\tc\bd\fe")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x1b[2J\x1f\x7f", "\"\\u0001\\u001b[2J\\u001f\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"kept " + fffd, "\"kept " + fffd + "\""},
      // A lone continuation byte, an impossible lead byte, an overlong form.
      {"a\x80z", "\"a" + fffd + "z\""},
      {"\xFF\xC0\xC1", "\"" + fffd + fffd + fffd + "\""},
      {"\xC0\xAF", "\"" + fffd + fffd + "\""},
      // A cut sequence followed by a good one: the good one survives.
      {"\xE2\x82\xE2\x82\xAC", "\"" + fffd + "\xE2\x82\xAC\""},
      // Surrogates and code points past U+10FFFF.
      {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"\xE0\x80", "\"" + fffd + fffd + "\""},
      // An incomplete sequence at the very end is one replacement.
      {"end\xF0\x9F\x98", "\"end" + fffd + "\""},
      {"\xC3", "\"" + fffd + "\""},
      {"bad\xC3\"q", "\"bad" + fffd + "\\\"q\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The prefix checks that append_string adds to the end of what is already there rather than
    // replacing it.
    std::string out = "prefix:";
    append_string(out, c.text);
    EXPECT_EQ(out, "prefix:" + c.json);
    // Also checks the whole-value dump against the library, so the hand-written expectation and
    // the library cannot drift apart.
    EXPECT_EQ(dump(OJson(c.text)), library_dump(OJson(c.text)));
  }
}

TEST(AppendString, RandomBytesMatchTheLibrary) {
  // Bytes picked to meet every branch: ASCII, escapes, leads, continuations.
  const unsigned char alphabet[] = {'a', '"', '\\', '\n', '\r', 0x00, 0x1f, 0x7f, 0x80, 0x9f, 0xa0,
                                    0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  // A fixed seed makes any failing string reproducible from one run to the next.
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 11, so the empty string is covered too.
    std::string s(rng() % 12, ' ');
    for (char& ch : s) ch = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    // ASSERT stops at the first mismatch instead of reporting thousands, and PrintToString shows
    // the raw bytes escaped.
    ASSERT_EQ(dump(OJson(s)), library_dump(OJson(s))) << ::testing::PrintToString(s);
  }
}

TEST(Dump, WritesEveryKindOfValueAsTheLibraryDoes) {
  OJson record = OJson::object();
  record["z\"key"] = 1;
  // Covers the int64 minimum, the uint64 maximum, a whole-valued double (written "10.0") and 1e21
  // (written "1e+21").
  record["a"] = OJson::array({nullptr, true, false, -9223372036854775807LL - 1, 18446744073709551615ULL,
                              0, 10.0, -0.5, 1e21, 0.1});
  record["nested"] = OJson::object({{"empty object", OJson::object()}, {"empty array", OJson::array()}});
  record["text"] = "line\r\nnext \xFF";
  const OJson values[] = {record, OJson(nullptr), OJson(42), OJson(-7), OJson(3.25), OJson("x"),
                          OJson::array(), OJson::parse(R"([[1,[2,[3]]],{"b":{"c":[]}}])")};
  for (const auto& v : values) EXPECT_EQ(dump(v), library_dump(v));
  // The exact text also shows that keys come out in insertion order, not sorted, and that the
  // stray 0xFF in "text" becomes U+FFFD.
  EXPECT_EQ(dump(record),
            "{\"z\\\"key\":1,\"a\":[null,true,false,-9223372036854775808,18446744073709551615,0,10.0,-0.5,"
            "1e+21,0.1],\"nested\":{\"empty object\":{},\"empty array\":[]},\"text\":\"line\\r\\nnext "
            "\xEF\xBF\xBD\"}");
}

TEST(Dump, AppendsToWhatIsThere) {
  std::string out = "{\"ok\":";
  // dump_into appends to the buffer, so a caller can write JSON in the middle of text it builds
  // around it.
  dump_into(out, OJson::array({"a", 1}));
  out += '}';
  EXPECT_EQ(out, R"({"ok":["a",1]})");
}

}  // namespace
}  // namespace tv::json
