/*
 * Table tests for the text helpers that rendering relies on: strict IPv4 parsing and formatting,
 * CIDR parsing with its exact error texts, VLAN list compaction, CLI quoting and control-character
 * detection. Each table loops over its cases and streams the input into the failure message, so a
 * failing case names itself.
 */
#include <gtest/gtest.h>

#include "config/render.hpp"

namespace tv::config {
namespace {

// An address needs exactly four decimal octets of 0-255 with no leading zero, sign, suffix or
// surrounding white space. It packs big-endian: 192, 168, 1, 2 give 0xC0, 0xA8, 0x01, 0x02.
TEST(Ipv4, StrictDottedQuad) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"10.10.20.1", true},      {"0.0.0.0", true},         {"255.255.255.255", true},
      {"010.10.20.1", false},    {"10.10.20.01", false},    {"10.10.20.256", false},
      {"10.10.20", false},       {"10.10.20.1.5", false},   {"10.10.20.", false},
      {".10.10.20", false},      {"10..20.1", false},       {" 10.10.20.1", false},
      {"10.10.20.1 ", false},    {"+1.2.3.4", false},       {"-1.2.3.4", false},
      {"1.2.3.4x", false},       {"1.2.3.1000", false},     {"", false},
      {"0255.1.1.1", false},     {"1.2.3.4/24", false},     {"9999.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ipv4(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(parse_ipv4("192.168.1.2"), 0xC0A80102u);
  EXPECT_EQ(format_ipv4(0xC0A80102u), "192.168.1.2");
}

TEST(Ipv4, CidrPrefixLengthsAndErrors) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
    std::uint32_t address;
    std::uint32_t mask;
  };
  // Outer white space is trimmed only after a slash is found: with no slash, the error quotes the
  // input as given. The text before the slash must be a strict address, so a space there fails.
  // The length may carry a plus sign or leading zeros and must be 1-32; /1 gives 0x80000000, and
  // host bits stay in the address.
  const Case cases[] = {
      {"10.10.20.1/24", nullptr, 0x0A0A1401, 0xFFFFFF00},
      {" 10.20.0.5/16\t", nullptr, 0x0A140005, 0xFFFF0000},
      {"1.2.3.4/32", nullptr, 0x01020304, 0xFFFFFFFF},
      {"1.2.3.4/1", nullptr, 0x01020304, 0x80000000},
      {"1.2.3.4/+8", nullptr, 0x01020304, 0xFF000000},
      {"1.2.3.4/008", nullptr, 0x01020304, 0xFF000000},
      {"10.10.20.1", "`10.10.20.1` needs a prefix length, like 10.10.20.1/24", 0, 0},
      {" 10.10.20.1 ", "` 10.10.20.1 ` needs a prefix length, like 10.10.20.1/24", 0, 0},
      {"", "`` needs a prefix length, like 10.10.20.1/24", 0, 0},
      {"010.10.20.1/24", "`010.10.20.1` is not an IPv4 address", 0, 0},
      {"/24", "`` is not an IPv4 address", 0, 0},
      {"10.10.20.1 /24", "`10.10.20.1 ` is not an IPv4 address", 0, 0},
      {"1.2.3.4/0", "`/0` is not a valid prefix length", 0, 0},
      {"1.2.3.4/33", "`/33` is not a valid prefix length", 0, 0},
      {"1.2.3.4/", "`/` is not a valid prefix length", 0, 0},
      {"1.2.3.4/+", "`/+` is not a valid prefix length", 0, 0},
      {"1.2.3.4/-8", "`/-8` is not a valid prefix length", 0, 0},
      {"1.2.3.4/ 8", "`/ 8` is not a valid prefix length", 0, 0},
      {"1.2.3.4/24/8", "`/24/8` is not a valid prefix length", 0, 0},
      {"1.2.3.4/99999999999999999999", "`/99999999999999999999` is not a valid prefix length", 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_ipv4_cidr(c.text);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
      EXPECT_EQ(r->address, c.address) << c.text;
      EXPECT_EQ(r->mask, c.mask) << c.text;
    }
  }
}

TEST(VlanList, SortsDropsRepeatsAndJoinsRuns) {
  struct Case {
    std::vector<std::uint16_t> ids;
    const char* text;
  };
  // Ids are sorted and deduplicated, and any run of consecutive ids, even two of them, becomes a
  // dash range. This helper checks no range, so 0 and 65535 pass.
  const Case cases[] = {
      {{30, 10, 11, 12, 20, 10}, "10-12,20,30"},
      {{5, 6}, "5-6"},
      {{7}, "7"},
      {{4094, 4093}, "4093-4094"},
      {{1, 3, 5}, "1,3,5"},
      {{9, 9, 9}, "9"},
      {{65535, 65534, 0}, "0,65534-65535"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_vlan_list(c.ids), c.text);
}

TEST(CliQuote, QuotesOnlyTextsWithWhiteSpace) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // Quoting is chosen by Unicode white space. Inner double quotes are stripped only when the text
  // gets quoted; otherwise they stay, as in a"b.
  const Case cases[] = {
      {"Audio", "Audio"},
      {"Stage Audio", "\"Stage Audio\""},
      {"say \"hi\" now", "\"say hi now\""},
      {"a\"b", "a\"b"},
      {"no\u00A0break", "\"no\u00A0break\""},
      {"ideo\u3000space", "\"ideo\u3000space\""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cli_quote(c.text), c.quoted) << c.text;
}

TEST(ControlCharacters, CoversC0DeleteC1AndLineSeparators) {
  // Neighbours of the refused ranges, and letters whose UTF-8 shares bytes with them.
  for (const char* fine : {"plain text \u00E9", "\u00A0", "\u00BF", "\u0100\u0180", "\u2027\u202A",
                           "\u2080\u20A8\u3000", "\u00C2\u00E2"})
    EXPECT_FALSE(has_control_character(fine)) << fine;
  for (const char* bad : {"a\nb", "a\rb", "a\tb", "a\x1b[2J", "a\x1a", "a\x7f", "\x01", "a\u0080", "a\u0085b",
                          "\u009B2J", "a\u009F", "a\u2028b", "\u2029"})
    EXPECT_TRUE(has_control_character(bad)) << bad;
  // The explicit length 3 keeps the embedded NUL in the view; a plain C string would end before
  // it.
  EXPECT_TRUE(has_control_character(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace tv::config
