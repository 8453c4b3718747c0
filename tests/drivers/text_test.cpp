/*
 * Tests the text helpers the drivers apply to CLI sessions. These are the regex sources and their
 * translation to RE2, leftmost-match search, ANSI stripping (whole and streamed), prompt
 * detection, output cleanup, CLI error detection, interface-name checks and Unicode lower-casing.
 * The compiled regexes are shared objects built on first use, which the last test exercises from
 * eight threads at once. Several cases feed Unicode white space and digits to show that translated
 * patterns answer as the source patterns do.
 */
#include "drivers/text.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <thread>
#include <vector>

namespace tv::drivers {
namespace {

// Prefix used to build escape sequences in the ANSI cases.
const std::string ESC = "\x1b";

// The lengths guard the pattern source texts against unnoticed edits. Every compiled regex must
// also report ok(), and the message shows RE2's error text if not.
TEST(TextPatterns, SourceTextsAreKeptAsGiven) {
  EXPECT_EQ(kAnsiPattern.size(), 53u);
  EXPECT_EQ(kPromptPattern.size(), 37u);
  EXPECT_EQ(kPagerPattern.size(), 95u);
  EXPECT_EQ(kConfirmPattern.size(), 102u);
  EXPECT_EQ(kInterfaceNamePattern.size(), 228u);
  for (const re2::RE2* re : {&ansi_regex(), &prompt_regex(), &pager_regex(), &confirm_regex(),
                             &interface_name_regex()})
    EXPECT_TRUE(re->ok()) << re->pattern() << ": " << re->error();
}

// Patterns with no extended flag come back unchanged. With "x", the flag is removed, spaces and
// newlines are dropped, and "\d" becomes "\p{Nd}". For example, "(?ix)^( a \d\n | b )$" turns into
// "(?i)^(a\p{Nd}|b)$". The pager pattern must keep no "\s" and must start with "(?i)(-".
TEST(TextPatterns, TranslationIsMechanical) {
  EXPECT_EQ(translate_pattern(kPromptPattern), std::string(kPromptPattern));
  EXPECT_EQ(translate_pattern(kAnsiPattern), std::string(kAnsiPattern));
  EXPECT_EQ(translate_pattern("(?ix)^( a \\d\n | b )$"), "(?i)^(a\\p{Nd}|b)$");
  std::string pager = translate_pattern(kPagerPattern);
  EXPECT_EQ(pager.find("\\s"), std::string::npos);
  EXPECT_EQ(pager.substr(0, 6), "(?i)(-");
}

// Inputs where RE2's own `\s`, `\d` or missing extended mode would answer
// differently from the source patterns.
TEST(TextPatterns, TranslationMatchesLikeTheSource) {
  struct Case {
    const re2::RE2* re;
    std::string text;
    bool match;
  };
  // The negative cases show that a pager match may not span a newline or lack its closing dashes.
  // A confirm match needs its question mark or bracket. An interface name may not contain spaces.
  const std::vector<Case> cases = {
      {&pager_regex(), "--More--", true},
      {&pager_regex(), "-- MORE --", true},
      {&pager_regex(), "--\xc2\xa0More\xe3\x80\x80--", true},  // NBSP, ideographic space
      {&pager_regex(), "--\vmore\v--", true},
      {&pager_regex(), "more: <space>, quit: q", true},
      {&pager_regex(), "Press any key to continue", true},
      {&pager_regex(), "PRESS <SPACE> TO CONTINUE", true},
      {&pager_regex(), "--More--\nnext line", false},
      {&pager_regex(), "-- More", false},
      {&confirm_regex(), "Continue\xe2\x80\x83?", true},  // em space
      {&confirm_regex(), "proceed ?", true},
      {&confirm_regex(), "[Confirm]", true},
      {&confirm_regex(), "Are you sure (yes/no)?", true},
      {&confirm_regex(), "Overwrite file [startup-config].... (Y/N)[N] ?", true},
      {&confirm_regex(), "Are you sure\nswitch#", false},
      {&confirm_regex(), "continue", false},
      {&interface_name_regex(), "gi1/0/1", true},
      {&interface_name_regex(), "GigabitEthernet1/0/12", true},
      {&interface_name_regex(), "gi1/0/\xd9\xa3", true},  // Arabic-Indic three is a digit too
      {&interface_name_regex(), "1/1/5", true},
      {&interface_name_regex(), "A1-A4", true},
      {&interface_name_regex(), "Port-channel1", false},
      {&interface_name_regex(), "gi 1", false},
      {&interface_name_regex(), "1 /1", false},
  };
  // Only whether search found a match is compared here; positions are checked in the next test.
  for (const auto& c : cases)
    EXPECT_EQ(search(*c.re, c.text).has_value(), c.match) << c.re->pattern() << " on " << c.text;
}

// Positions are byte offsets of the first match. "line\n  --More--" starts at 7 (four letters, a
// newline, two spaces), and the second "--More--" is ignored. Empty text gives no value rather
// than 0.
TEST(TextPatterns, SearchReportsLeftmostStart) {
  EXPECT_EQ(search(pager_regex(), "line\n  --More-- --More--"), 7u);
  EXPECT_EQ(search(confirm_regex(), "x\nProceed? [confirm]"), 2u);
  EXPECT_FALSE(search(confirm_regex(), "").has_value());
}

// Complete CSI, charset-select and single-character escapes are removed. An OSC sequence and a CSI
// with no final byte are left as they are. With ESC ESC "[K", the first ESC stays and the second
// starts the sequence that goes.
TEST(StripAnsi, RemovesEscapesAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {ESC + "[2J" + ESC + "[1;1Hswitch#", "switch#"},
      {ESC + "[?25l", ""},
      {"a" + ESC + "(Bb" + ESC + "7c" + ESC + "8" + ESC + "=" + ESC + ">", "abc"},
      {ESC + "]0;title", ESC + "]0;title"},
      {ESC + "[12", ESC + "[12"},
      {ESC + ESC + "[K", ESC},
      {"\r\n--More--" + ESC + "[8D" + ESC + "[K", "\r\n--More--"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_ansi(c.in), c.out) << c.in;
}

// Fed in pieces, the stable form gives the whole text's result however the
// pieces fall.
TEST(StripAnsi, StableFormMatchesWholeTextAtEverySplit) {
  // The text mixes complete escapes, an unfinished "[?x" form, and a lone ESC at the very end.
  const std::string text = "a" + ESC + "[1;3" + "2mb" + ESC + "(0c" + ESC + "[?x" + ESC + ")" +
                           ESC + "d" + ESC + "[" + "K\r\n" + ESC;
  const std::string whole = strip_ansi(text);
  // Every pair of cut points, including empty pieces, splits the text into three parts.
  for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
      std::string out, held;
      for (auto part : {text.substr(0, cut1), text.substr(cut1, cut2 - cut1), text.substr(cut2)}) {
        // Each piece joins the held-back tail. strip_ansi_stable appends finished text to out and
        // returns how many leading bytes of held are settled; the rest waits for more input.
        held += part;
        held.erase(0, strip_ansi_stable(held, out));
      }
      // Whatever is still held at the end is appended unchanged, so a trailing lone ESC must
      // appear in the whole-text result too.
      EXPECT_EQ(out + held, whole) << cut1 << "/" << cut2;
    }
  }
}

// A prompt is a name ending in "#" or ">", optionally with trailing spaces, a CR or a leading
// space. Lines ending in ":" and lines naming a password are not prompts. 80 characters before "#"
// pass, but 81 fail. A second "#", an embedded newline or a non-ASCII name also fail.
TEST(IsPromptLine, Table) {
  struct Case {
    std::string line;
    bool prompt;
  };
  const std::vector<Case> cases = {
      {"switch#", true},
      {"switch#   ", true},
      {"switch#\r", true},
      {"SG350-28(config-if)#", true},
      {"core-sw1>", true},
      {" switch#", true},
      {"(GS748Tv4) #", true},
      {"[edge:1/1]*>", true},
      {"User Name:", false},
      {"Password:", false},
      {"Enter password>", false},
      {"Enter PassWord#", false},
      {"", false},
      {"   ", false},
      {std::string(80, 'a') + "#", true},
      {std::string(81, 'a') + "#", false},
      {"a#b#", false},
      {"switch", false},
      {"switch#\nswitch#", false},
      {"sw\xc3\xa9#", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_prompt_line(c.line), c.prompt) << c.line;
}

// The echoed command line is dropped even after a prompt prefix and with its spaces trimmed, along
// with the closing prompt and blank lines at both ends. A CR before an inner newline stays, as in
// "10:00:00\r". Text with no newline gives "". With a blank command the first line is dropped
// anyway, but a first line that doesn't match a non-blank command is kept ("garbage"). A line
// holding only "\r" does not count as blank.
TEST(CleanOutput, Table) {
  struct Case {
    std::string output, command, result;
  };
  const std::vector<Case> cases = {
      {"show clock\r\n10:00:00\r\nswitch#", "show clock", "10:00:00\r"},
      {std::string(5000, 'x'), "show x", ""},
      {"garbage\nline\nswitch#", "show x", "garbage\nline"},
      {"show x\n\n\na\n\nb\n\n\nswitch#", "show x", "a\n\nb"},
      {"switch#show x   \nout\nswitch#", "  show x ", "out"},
      {"anything\nout\nswitch#", "   ", "out"},
      {"show x\nswitch#", "show x", ""},
      {"show x\nout\n", "show x", "out"},
      {"\n", "show x", ""},
      {"show x\n", "show x", ""},
      {"\n\n\n", "", ""},
      {"x\r\n\r\nswitch#", "show x", "x\r\n\r"},
  };
  // The copying and in-place forms must give the same result for every case.
  for (const auto& c : cases) {
    EXPECT_EQ(clean_output(c.output, c.command), c.result) << c.output;
    std::string capture = c.output;
    clean_output_in_place(capture, c.command);
    EXPECT_EQ(capture, c.result) << c.output;
  }
}

// A line starting with "%" after any white space, a wide space included, yields its text after the
// marks and spaces. "% % Bad" yields "Bad". Lines starting with "Error:" or "Invalid input" yield
// the whole line, and the first matching line wins. "%Invalid", lower-case "error:" and "% " with
// nothing after yield nothing.
TEST(FindCliError, Table) {
  struct Case {
    std::string output;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"  % Invalid input detected at '^' marker.", "Invalid input detected at '^' marker."},
      {"Error: VLAN 5000 out of range", "Error: VLAN 5000 out of range"},
      {"%Invalid", std::nullopt},
      {"error: x", std::nullopt},
      {"", std::nullopt},
      {"% % Bad\r\n", "Bad"},
      {"ok\r\nInvalid input -> x\r\n% second\r\n", "Invalid input -> x"},
      {"fine\n\xe3\x80\x80% wide space\n", "wide space"},
      {"% \n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_cli_error(c.output), c.error) << c.output;
}

// Comma lists must have no empty element. "A1" and "1-8" pass but "AB1" fails, and "VLAN10",
// "Port-channel1" and a name with no digits are rejected.
TEST(IsInterfaceName, Table) {
  struct Case {
    std::string token;
    bool name;
  };
  const std::vector<Case> cases = {
      {"gi1/0/1", true},       {"GigabitEthernet1/0/12", true}, {"eth0", true},
      {"1/1/5", true},         {"lag2", true},                  {"trk1", true},
      {"Te1/0/1", true},       {"1/1", true},                   {"1:5", true},
      {"1/0/3", true},         {"1/1-1/4", true},               {"7", true},
      {"A1", true},            {"B12", true},                   {"1-8", true},
      {"A1-A4", true},         {"gi1/0/1,gi1/0/2", true},       {"gi1/0/1,", false},
      {",gi1", false},         {"gi1,,gi2", false},             {"", false},
      {"VLAN10", false},       {"Port-channel1", false},        {"gi", false},
      {"gi1/", false},         {"AB1", false},                  {"----", false},
      {"port1", true},         {"mgmt0", true},                 {"xg1/0/1.5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_interface_name(c.token), c.name) << c.token;
}

// Lower-casing uses simple Unicode case mapping, not just ASCII.
TEST(ToLower, UnicodeSimpleLowerCase) {
  EXPECT_EQ(to_lower("GI1/0/3"), "gi1/0/3");
  EXPECT_EQ(to_lower("\xc3\x84\xce\xa3"), "\xc3\xa4\xcf\x83");  // Ä Σ
  EXPECT_EQ(to_lower("\xe2\x84\xaa"), "k");                      // Kelvin sign
}

// Eight threads race to the first use of the shared regexes. Each thread records 1 only if both
// checks pass.
TEST(TextPatterns, FirstUseFromManyThreads) {
  std::vector<std::thread> threads;
  // This is int rather than bool because std::vector<bool> packs elements into shared bits, so
  // writes from separate threads would race.
  std::vector<int> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { seen[i] = is_interface_name("gi1/0/1") && is_prompt_line("s#"); });
  for (auto& t : threads) t.join();
  for (int s : seen) EXPECT_EQ(s, 1);
}

}  // namespace
}  // namespace tv::drivers
