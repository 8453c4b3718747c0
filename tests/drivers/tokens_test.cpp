/*
 * Tests the token helpers: MAC normalisation, VLAN tokens and table cells, strict IPv4 parsing and
 * formatting, overflow-checked unsigned reads, line splitting, and tokenising on Unicode white
 * space. Each test is a table of inputs with the expected value or nullopt.
 */
#include "drivers/tokens.hpp"

#include <gtest/gtest.h>

namespace tv::drivers {
namespace {

// Accepted forms are three dot-separated groups of four hex digits, two dashed groups of six, or
// six groups of one or two digits split by colons or dashes, which may be mixed. Output is
// lower-case and colon-separated with each byte padded, so "0:1:2:3:4:5" becomes
// "00:01:02:03:04:05". Three dashed groups, seven parts, empty parts and non-hex digits fail.
TEST(NormalizeMac, AcceptedAndRefusedForms) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"0011.2233.4455", "00:11:22:33:44:55"},
      {"00-11-22-33-44-55", "00:11:22:33:44:55"},
      {"00:11:22:33:44:55", "00:11:22:33:44:55"},
      {"aabbcc-ddeeff", "aa:bb:cc:dd:ee:ff"},
      {"0:1:2:3:4:5", "00:01:02:03:04:05"},
      {"AA:bb:CC:dd:EE:ff", "aa:bb:cc:dd:ee:ff"},
      {"00:11-22:33-44:55", "00:11:22:33:44:55"},
      {"0011.2233.445", std::nullopt},
      {"00:11:22:33:44", std::nullopt},
      {"001:22:33:44:55:66", std::nullopt},
      {"0011-2233-4455", std::nullopt},
      {"00:11:22:33:44:55:66", std::nullopt},
      {"00:11:22:33:44:5g", std::nullopt},
      {"00:11:22:33:44:", std::nullopt},
      {"00::11:22:33:44", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_mac(c.in), c.out) << c.in;
}

// The token form needs a "vlan" or "v" prefix in any case ("vl" fails), reads the digits after it
// and ignores trailing letters. The cell form accepts the same and also a bare number with at most
// one "+", but no trailing letters. Both require 1 to 4094, and larger values such as 65537 must
// fail rather than wrap.
TEST(VlanTokens, PrefixedAndCells) {
  using V = std::optional<std::uint16_t>;
  struct Case {
    const char* in;
    V token, cell;
  } cases[] = {
      {"Vlan10", 10, 10},
      {"v10", 10, 10},
      {"VLAN0100", 100, 100},
      {"vlan10abc", 10, 10},
      {"vlan", {}, {}},
      {"vlan0", {}, {}},
      {"vlan4095", {}, {}},
      {"vlan4094", 4094, 4094},
      {"vl10", {}, {}},
      {"10", {}, 10},
      {"+10", {}, 10},
      {"0", {}, {}},
      {"4095", {}, {}},
      {"70000", {}, {}},
      {"65537", {}, {}},  // would wrap to 1 in 16 bits
      {"vlan65537", {}, {}},
      {"99999999999999999999999", {}, {}},
      {"v20", 20, 20},
      {"10a", {}, {}},
      {"+", {}, {}},
      {"++10", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_vlan_token(c.in), c.token) << c.in;
    EXPECT_EQ(parse_vlan_cell(c.in), c.cell) << c.in;
  }
}

// Parentheses around the address are stripped, even an unbalanced "((". Leading zeros, octets over
// 255, missing or extra parts, a prefix length and trailing characters are refused. format_ipv4
// gives the dotted text back.
TEST(Ipv4Token, StrictDottedQuads) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"(10.0.0.1)", "10.0.0.1"}, {"10.0.0.1", "10.0.0.1"}, {"((10.0.0.1)", "10.0.0.1"},
      {"255.255.255.255", "255.255.255.255"}, {"0.0.0.0", "0.0.0.0"},
      {"010.0.0.1", nullptr}, {"10.0.0.256", nullptr}, {"10.0.0", nullptr},
      {"10.0.0.1.", nullptr}, {"10.0.0.1/24", nullptr}, {"1.2.3.4x", nullptr},
      {"10.0.(0).1", nullptr}, {"1000.0.0.1", nullptr}, {"", nullptr}, {"()", nullptr},
  };
  for (const auto& c : cases) {
    auto got = parse_ipv4_token(c.in);
    if (c.out) {
      ASSERT_TRUE(got) << c.in;
      EXPECT_EQ(format_ipv4(*got), c.out);
    } else {
      EXPECT_FALSE(got) << c.in;
    }
  }
}

// By default a single leading "+" is allowed; passing false forbids it. A "-", a leading space or
// a value one past the type's maximum gives nullopt.
TEST(Numbers, NeverWrapAndTakeOnePlus) {
  EXPECT_EQ(read_unsigned<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(read_unsigned<std::uint16_t>("65536"), std::nullopt);
  EXPECT_EQ(read_unsigned<std::uint16_t>("+7"), 7);
  EXPECT_EQ(read_unsigned<std::uint16_t>("+7", false), std::nullopt);
  EXPECT_EQ(read_unsigned<std::uint16_t>("-7"), std::nullopt);
  EXPECT_EQ(read_unsigned<std::uint16_t>(" 7"), std::nullopt);
  EXPECT_EQ(read_unsigned<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(read_unsigned<std::uint32_t>("4294967296"), std::nullopt);
}

// Lines split at "\n", and one "\r" right before it is removed. A final newline adds no empty
// line. A lone or earlier "\r" stays, so "a\r\r\nb" gives "a\r" and "b".
TEST(Lines, CarriageReturnsAndTheLastLine) {
  using L = std::vector<std::string_view>;
  EXPECT_EQ(split_lines("a\r\nb\nc"), (L{"a", "b", "c"}));
  EXPECT_EQ(split_lines("a\n"), (L{"a"}));
  EXPECT_EQ(split_lines("a\n\nb\r"), (L{"a", "", "b\r"}));
  EXPECT_EQ(split_lines(""), L{});
  EXPECT_EQ(split_lines("\r\n"), L{""});
  EXPECT_EQ(split_lines("\n\r\n"), (L{"", ""}));
  EXPECT_EQ(split_lines("a\r\r\nb"), (L{"a\r", "b"}));
  EXPECT_EQ(split_lines("\r"), L{"\r"});
  L seen;
  // The range from lines is also walked with post-increment, which must step like pre-increment.
  Lines two = lines("x\ny");
  for (auto it = two.begin(); it != two.end(); it++) seen.push_back(*it);
  EXPECT_EQ(seen, (L{"x", "y"}));
}

// Unicode white space separates tokens as ASCII spaces do, and so do "\v" and "\f".
TEST(Tokens, UnicodeWhiteSpaceSeparates) {
  using L = std::vector<std::string_view>;
  EXPECT_EQ(tokenize("  gi1/0/1\tvlan\u00a010\u3000x\u2028y\u0085z "),
            (L{"gi1/0/1", "vlan", "10", "x", "y", "z"}));
  // A non-breaking hyphen or an invalid byte is not white space.
  EXPECT_EQ(tokenize("a\u2011b \xff c"), (L{"a\u2011b", "\xff", "c"}));
  EXPECT_EQ(tokenize(" \v\f "), L{});
}

}  // namespace
}  // namespace tv::drivers
