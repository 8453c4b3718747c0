/*
 * Tests CaptureExaminer, which takes a switch's output through append and, on each examine,
 * classifies the capture so far as none, pager, confirm with the text to send back, prompt, or
 * prompt_candidate. The main check runs every scenario through many chunkings beside a
 * WholeCapture reference. After each chunk it requires the same kind, answer and text, with
 * answered called on both at the same moments. Further tables pin the kinds per chunk, result and
 * prompt_line. They also show that the typed command's own words, whether whole, wrapped, scrolled
 * or broken up by log lines and reprints, never produce a keystroke. prompt_base is checked last.
 */
#include "session/examiner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/whole_capture.hpp"

namespace tv::session {
namespace {

using Kind = Examination::Kind;

// One stream for the chunking test. `answer` is passed to both examiners: with it false, questions
// are not reported as confirm, as the QuestionsOff case shows.
struct Scenario {
  std::string name, command, prompt;
  bool answer;
  std::string stream;
};

// The escape byte, used to build the terminal control sequences in the streams.
const std::string E = "\x1b";
// Ends in a space. The CiscoPages stream erases it by writing CR, as many spaces as its length,
// and CR again.
const std::string kCiscoPager = "More: <space>,  Quit: q or CTRL+Z, One line: <return> ";


// A console log line with a line end on both sides. It is spliced before, inside and after echoes.
const std::string kLog = "\r\n%LINK-3-UPDOWN: Interface GigabitEthernet7, changed state to down\r\n";
const std::string kIfPrompt = "switch(config-if)#";

// How a console echoes `cmd` typed after `prompt` on an 80-column line: a
// wrap of CR LF or of a space and CR before the 81st column, or a
// sideways scroll (back over the input, "$", the visible tail) that moves
// the line 10 columns at a time.
enum class Echo { crlf, space_cr, scroll };
// Produces only the echo of the typed text, never the prompt itself. The prompt's width just sets
// where the first wrap or scroll falls.
std::string echo_at_80(const std::string& prompt, const std::string& cmd, Echo how) {
  // Columns are characters: where each one starts in `cmd`.
  std::vector<std::size_t> at;
  // In UTF-8, continuation bytes have top bits 10, so only lead bytes start a column. `at` ends up
  // holding one offset per character plus the end offset.
  for (std::size_t i = 0; i < cmd.size(); ++i)
    if ((static_cast<unsigned char>(cmd[i]) & 0xC0) != 0x80) at.push_back(i);
  at.push_back(cmd.size());
  // Returns the bytes of characters from..to-1.
  auto chars = [&](std::size_t from, std::size_t to) { return cmd.substr(at[from], at[to] - at[from]); };
  std::string out;
  // The prompt's width is taken in bytes, which matches its columns for the ASCII prompts used
  // here.
  const std::size_t p = prompt.size();
  // `col` is the screen column the next character goes to. `offset` counts command characters
  // scrolled off to the left.
  std::size_t col = p, offset = 0;
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    // The next character would land in the 81st column.
    if (col == 80) {
      if (how == Echo::scroll) {
        // One backspace per column of input on screen takes the cursor back to just after the
        // prompt.
        out += std::string(col - p, '\b');
        offset += 10;
        // "$" takes one column in place of the hidden characters 0..offset. With the 18-column
        // config-if prompt, the first scroll comes at i=62: 62 backspaces, offset 10, "$" plus
        // characters 11..61, and col = 18+62-10 = 70.
        out += "$" + chars(offset + 1, i);
        // Later scrolls come every ten characters. For kDescription the last one leaves offset 30,
        // which is why the scrolled reprints elsewhere are "$" plus substr(31).
        col = p + i - offset;
      } else {
        // A wrapped line restarts at column 0, so only a full 80 further characters would wrap it
        // again.
        out += how == Echo::crlf ? "\r\n" : " \r";
        col = 0;
      }
    }
    out += chars(i, i + 1);
    ++col;
  }
  return out;
}

// A line of 64 characters for the description of a port, with the words
// of questions and pager prompts in both halves.
const std::string kDescription =
    "description Stage (yes/no) rack --More-- amps Proceed? [confirm] to the FOH desk (y/n)";
// The same with characters of two and three bytes, each one column here.
const std::string kWideDescription =
    "description B\xC3\xBChne \xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8\xE5\xB7\xA6"
    "\xE3\x82\xA2\xE3\x83\xB3\xE3\x83\x97 (yes/no) --More-- Proceed? [confirm] Saal (y/n)";

// page1 holds rows gi0 to gi5 and page2 holds gi6 to gi8, so the pager scenarios show distinct
// pages.
std::vector<Scenario> scenarios() {
  std::string page1, page2;
  for (int i = 0; i < 6; ++i) page1 += "gi" + std::to_string(i) + "  1G-Copper  Up\r\n";
  for (int i = 6; i < 9; ++i) page2 += "gi" + std::to_string(i) + "  1G-Copper  Up\r\n";
  return {
      {"CiscoPages", "show interfaces status", "switch#", false,
       "show interfaces status\r\n" + page1 + kCiscoPager + "\r" + std::string(kCiscoPager.size(), ' ') +
           "\r" + page2 + kCiscoPager + "\r      \r" + page1 + "switch#"},
      {"ArubaEscapes", "show interfaces brief", "sw1#", false,
       "show interfaces brief\r\n" + E + "[1;24r" + E + "[24;1H" + page1 +
           "-- MORE --, next page: Space, next line: Enter, quit: Control-C" + E + "[2K\r" +
           E + "[1;1H" + page2 + E + "[?25h" + "sw1# "},
      {"NetgearClearScreen", "show version", "19sw011#", false,
       "show version\nLoader Version   : 1.0.0.5\n" + E + "[H" + E + "[J19sw011#\x20"},
      {"Questions", "copy running-config startup-config", "switch#", true,
       "copy running-config startup-config\r\nOverwrite file [startup-config].... (Y/N)[N] ?Y\r\n"
       "Copy succeeded\r\nProceed with reload? [confirm]\r\nAre you sure (yes/no)? yes\r\nswitch#"},
      {"QuestionWithoutLineFeed", "write", "switch#", true, "Proceed? " + E + "[K" + "\r\nswitch#"},
      {"EchoAsksAQuestion", "description Are you sure?", "switch(config-if)#", true,
       "description Are you sure?\r\nswitch(config-if)#"},
      {"PromptLookingTableLine", "show vlan", "switch#", false,
       "show vlan\r\nVlan   Name    #\r\n1      default\r\nswitch#"},
      {"MarkerAcrossLines", "show x", "switch#", false,
       "show x\r\na\r\n--\r\n\r\n More \r\n --\r\nb\r\nswitch#"},
      {"UnfinishedEscapes", "show y", "switch#", false,
       "show y\r\nx" + E + "[12;" + E + "(Bq" + E + "]0;t" + E + "[?1h" + E + "=\r\nswitch>"},
      {"PagerAfterJoinedEscape", "x", "sw#", false, "x\r\n" + E + E + "77--More--sw#"},
      {"CsiJoinedAcrossAnEscape", "x", "sw#", false,
       "x\r\n" + E + "[1" + E + "72m--More--" + E + E + E + "777\r\nsw#"},
      {"QuestionAfterJoinedEscape", "copy", "sw#", true,
       "copy\r\nProceed? " + E + E + "77" + E + "[" + "\r\nsw#"},
      {"EchoInPiecesAsksNothing", "description \"Stage (yes/no) spare\"", "switch#", true,
       "description \"Stage (yes/no) spare\"\r\nswitch(config-if)#"},
      {"EchoWithPagerWords", "description \"--More-- Press any key to continue\"", "switch#", true,
       "description \"--More-- Press any key to continue\"\r\nswitch(config-if)#"},
      {"EchoWithEscapesThenQuestion", "name \"Proceed? (y/n)\"", "switch#", true,
       " name \"Pro" + E + "[K" + "ceed? " + E + "7(y/n)\"" + E + "8 Are you sure?" + E + "[K\r\nswitch#"},
      {"EchoThenPagesAndQuestion", "copy (y/n) --More--", "sw#", true,
       "copy (y/n) --More--\r\na\r\n--More--\r        \rb\r\nContinue? [yes/no] yes\r\nsw#"},
      {"EchoCutShort", "description Proceed?", "sw#", true,
       "description Pro\r\n% Bad\r\n--More-- proceed?\r\nsw#"},
      {"LogAndReprintBeforeTheEcho", "show running-config", "switch#", false,
       kLog + "switch#show running-config\r\nhostname sw\r\nswitch#"},
      {"LogInsideTheEcho", "show running-config", "switch#", false,
       "show run" + kLog + "ning-config\r\nhostname sw\r\nswitch#"},
      {"LogAfterThePrompt", "show running-config", "switch#", false,
       "show running-config\r\nhostname sw\r\nswitch#" + kLog},
      {"LogAfterTheQuestion", "copy running-config startup-config", "switch#", true,
       "copy running-config startup-config\r\nOverwrite file [startup-config].... (Y/N)[N] ?" +
           kLog + "Y\r\nCopy succeeded\r\nswitch#"},
      {"WrappedEchoWithQuestionWords", kDescription, kIfPrompt, true,
       echo_at_80(kIfPrompt, kDescription, Echo::crlf) + "\r\n" + kIfPrompt},
      {"ScrolledEchoWithQuestionWords", kDescription, kIfPrompt, true,
       echo_at_80(kIfPrompt, kDescription, Echo::scroll) + kLog + kIfPrompt +
           "$" + kDescription.substr(31) + "\r\n" + kIfPrompt},
      {"WideCharacters", "show z", "sw#", false,
       "show z\r\nnäme\xc2\xa0--\xe3\x80\x80MORE\xe2\x80\x83--\r\x1b[2K\xe2\x82\xac\r\nsw#"},
  };
}

// Each entry is a list of cut offsets. Steps 1, 2, 3, 7, 64 and 4096 cut at every multiple below
// n, and a step of at least n gives an empty list, i.e. one chunk. Then every single cut point is
// tried alone. For n=5 the lists are {1,2,3,4}, {2,4}, {3}, three empty ones, then {1}, {2}, {3},
// {4}.
std::vector<std::vector<std::size_t>> chunkings(std::size_t n) {
  std::vector<std::vector<std::size_t>> out;
  for (std::size_t step : {1u, 2u, 3u, 7u, 64u, 4096u}) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = step; at < n; at += step) cuts.push_back(at);
    out.push_back(cuts);
  }
  for (std::size_t at = 1; at < n; ++at) out.push_back({at});
  return out;
}

// The runner answers a question once the output has settled after it: at
// the chunk that shows it, a chunk later, or never while output goes on.
TEST(CaptureExaminer, DecidesAsTheWholeCaptureWouldAtEveryChunking) {
  // -1 never equals the counter, which starts at 0 and only grows, so with `never` a question
  // stays unanswered for the whole stream.
  const int never = -1;
  for (const auto& sc : scenarios()) {
    for (int answer_at : {1, 2, never}) {
      for (const auto& cuts : chunkings(sc.stream.size())) {
        CaptureExaminer inc(sc.command, sc.prompt, sc.answer);
        WholeCapture ref(sc.command, sc.prompt, sc.answer);
        int looks_at_question = 0;
        std::size_t from = 0;
        // The stream's end is appended, so the last chunk always runs to the end, even when there
        // are no cuts.
        std::vector<std::size_t> ends = cuts;
        ends.push_back(sc.stream.size());
        for (std::size_t to : ends) {
          std::string_view chunk = std::string_view(sc.stream).substr(from, to - from);
          from = to;
          inc.append(chunk);
          ref.append(chunk);
          Examination a = inc.examine(), b = ref.examine();
          ASSERT_EQ(a.kind, b.kind) << sc.name << " answered at " << answer_at << ", at " << to;
          ASSERT_EQ(a.answer, b.answer) << sc.name << " answered at " << answer_at << ", at " << to;
          // Any kind other than confirm resets the count. An answer_at of 2 thus needs two confirm
          // results in a row.
          looks_at_question = a.kind == Kind::confirm ? looks_at_question + 1 : 0;
          if (looks_at_question == answer_at) {
            inc.answered();
            ref.answered();
            looks_at_question = 0;
          }
          // Text is compared after every chunk, including right after answered, so both examiners
          // must treat the answer point the same way.
          ASSERT_EQ(std::string(inc.text()), ref.text())
              << sc.name << " answered at " << answer_at << ", at " << to;
        }
      }
    }
  }
}

// answered is called whenever a chunk yields confirm. The expected results show the echo and final
// prompt line dropped, the text ending at the CR before the prompt, and a "\n" placed where a
// question was answered.
TEST(CaptureExaminer, ChunkByChunk) {
  struct Case {
    std::string name, command, prompt;
    bool answer;
    std::vector<std::string> chunks;
    std::vector<Kind> kinds;  // one per chunk
    // Expected inc.result(). It is checked only when the last kind is prompt or prompt_candidate.
    std::string result;
  };
  const std::vector<Case> cases = {
      {"PagerThenPrompt", "show x", "switch#", false,
       {"show x\r\na\r\n" + kCiscoPager, "\r    \rb\r\n--More--", "\rc\r\nswitch#"},
       {Kind::pager, Kind::pager, Kind::prompt}, "a\r\n\r    \rb\r\n\rc\r"},
      {"Questions", "copy running-config startup-config", "switch#", true,
       {"copy running-config startup-config", "\r\nOverwrite file [startup-config].... (Y/N)[N] ?",
        "Y\r\nCopy succeeded\r\n", "switch#"},
       {Kind::none, Kind::confirm, Kind::none, Kind::prompt}, "Overwrite file [startup-config].... (Y/N)[N] ?\nY\r\nCopy succeeded\r"},
      {"QuestionsOff", "copy running-config startup-config", "switch#", false,
       {"copy running-config startup-config", "\r\nOverwrite file [startup-config].... (Y/N)[N] ?"},
       {Kind::none, Kind::none}, ""},
      {"EchoAsksAQuestion", "description Are you sure?", "switch(config-if)#", true,
       {"description Are you sure?", "\r\nswitch(config-if)#"}, {Kind::none, Kind::prompt}, ""},
      {"QuestionThatIsNoEcho", "write", "switch#", true, {"Proceed? ", E + "[K\r\nswitch#"},
       {Kind::confirm, Kind::prompt_candidate}, "Proceed? \n\r"},
      {"PromptLineIsNoQuestion", "x", "switch#", true, {"x\r\nAre you sure#"},
       {Kind::prompt_candidate}, ""},
      {"PromptLookingTableLine", "show vlan", "switch#", false,
       {"show vlan\r\nVlan   Name    #", "\r\n1      default\r\n10     Dante\r\nswitch#"},
       {Kind::prompt_candidate, Kind::prompt}, "Vlan   Name    #\r\n1      default\r\n10     Dante\r"},
      {"NewModeSameBase", "configure terminal", "switch#", false,
       {"configure terminal\r\nswitch(config)#"}, {Kind::prompt}, ""},
      {"PromptAfterJoinedEscape", "x", "sw#", false,
       {"x\r\n" + E + E + "77--More--", "sw#"}, {Kind::pager, Kind::prompt}, ""},
      {"NetgearClearScreen", "show version", "19sw011#", false,
       {"show version\nLoader Version   : 1.0.0.5\nBoot Version     : 1.0.0.5\nOS Version       : 6.0\n" + E +
        "[H" + E + "[J19sw011#\x20"},
       {Kind::prompt}, "Loader Version   : 1.0.0.5\nBoot Version     : 1.0.0.5\nOS Version       : 6.0"},
      // The prompt the command was typed at, after a line or two that
      // followed the echo, may begin a reprint of the command: it waits.
      {"SamePromptAfterALine", "show clock", "switch#", false, {"show clock\r\n10:00:00\r\nswitch#"},
       {Kind::prompt_candidate}, "10:00:00\r"},
      {"SamePromptRightAfterTheEcho", "exit", "switch(config)#", false,
       {"exit\r\n\r\nswitch(config)#"}, {Kind::prompt}, "\r"},
  };
  for (const auto& c : cases) {
    CaptureExaminer inc(c.command, c.prompt, c.answer);
    std::vector<Kind> kinds;
    for (const auto& chunk : c.chunks) {
      inc.append(chunk);
      kinds.push_back(inc.examine().kind);
      if (kinds.back() == Kind::confirm) inc.answered();
    }
    // The whole sequence of kinds is compared, so a premature prompt or a missed pager fails even
    // when the last kind is right.
    EXPECT_EQ(kinds, c.kinds) << c.name;
    if (kinds.back() == Kind::prompt || kinds.back() == Kind::prompt_candidate) {
      EXPECT_EQ(inc.result(), c.result) << c.name;
    }
  }
}

// A slow switch echoes the line in pieces: until the echo is whole, its
// last piece is the capture's last line, but it is the user's text, never a
// pager prompt or a question. What the switch prints after it still is.
TEST(CaptureExaminer, EchoArrivingInPieces) {
  // Every case uses the "switch#" prompt with answering on. The expected answer depends on the
  // question's wording: "Are you sure (yes/no)?" gives "yes\r", " Proceed? " and "(Y/N)[N] ?" give
  // "Y", and a pager gives " ".
  struct Case {
    std::string name, command;
    std::vector<std::string> chunks;
    std::vector<Kind> kinds;  // one per chunk
    std::string answer;       // of the last chunk
  };
  const std::string desc = "description \"Stage (yes/no) spare\"";
  const std::vector<Case> cases = {
      {"QuestionWordsInTheEcho", desc,
       {"description \"Stage (yes/", "no)", " spare", "\"", "\r\n", "switch(config-if)#"},
       {Kind::none, Kind::none, Kind::none, Kind::none, Kind::none, Kind::prompt}, ""},
      {"EveryMarker", "name \"Are you sure continue? proceed? (y/n) [confirm] AV\"",
       {"name \"Are you sure", " continue?", " proceed?", " (y/n)", " [confirm]", " AV\"\r\n",
        "switch(config-if)#"},
       {Kind::none, Kind::none, Kind::none, Kind::none, Kind::none, Kind::none, Kind::prompt}, ""},
      {"PagerWordsInTheEcho", "description \"--More-- Press any key to continue now\"",
       {"description \"--More--", " Press any key to continue", " now\"", "\r\n",
        "switch(config-if)#"},
       {Kind::none, Kind::none, Kind::none, Kind::none, Kind::prompt}, ""},
      {"WholeEchoThatIsAPagerPrompt", "ip dhcp pool network --More--",
       {"ip dhcp pool network --More--", "\r\n", "switch(config-dhcp)#"},
       {Kind::none, Kind::none, Kind::prompt}, ""},
      {"EscapesInsideTheEcho", "name Proceed?AV",
       {"name Pro", E + "[", "K" + std::string("ceed?"), E + "[1D" + E + "[1C", "AV\r\nswitch#"},
       {Kind::none, Kind::none, Kind::none, Kind::none, Kind::prompt}, ""},
      {"AfterThePromptsTrailingSpace", "name Proceed? AV",
       {" ", "name Proceed?", " AV", "\r\nswitch#"}, {Kind::none, Kind::none, Kind::none, Kind::prompt},
       ""},
      {"QuestionAfterTheEchoOnItsLine", "delete startup-config",
       {"delete start", "up-config", "Are you sure (yes/no)?"},
       {Kind::none, Kind::none, Kind::confirm}, "yes\r"},
      {"TheSwitchsQuestionChoosesTheAnswer", "description \"Stage (yes/no)\"",
       {"description \"Stage (yes/no)\"", " Proceed? "}, {Kind::none, Kind::confirm}, "Y"},
      {"QuestionOnTheNextLine", "copy running-config startup-config",
       {"copy running", "-config startup-config", "\r\n", "Overwrite file [startup-config].... (Y/N)[N] ?"},
       {Kind::none, Kind::none, Kind::none, Kind::confirm}, "Y"},
      {"PagerAfterTheEcho", "show x",
       {"sh", "ow x", "\r\na\r\n", "--More--"}, {Kind::none, Kind::none, Kind::none, Kind::pager},
       " "},
      {"NoEcho", "copy running-config startup-config", {"\r\n", "Overwrite file [startup-config].... (Y/N)[N] ?"},
       {Kind::none, Kind::confirm}, "Y"},
  };
  for (const auto& c : cases) {
    CaptureExaminer inc(c.command, "switch#", true);
    std::vector<Kind> kinds;
    Examination last;
    for (const auto& chunk : c.chunks) {
      inc.append(chunk);
      last = inc.examine();
      kinds.push_back(last.kind);
    }
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(last.answer, c.answer) << c.name;
    // A prompt straight after the echo's line end leaves nothing as output.
    if (last.kind == Kind::prompt) {
      EXPECT_EQ(inc.result(), "") << c.name;
    }
  }
}


// A console prints log lines whenever a cable is plugged, may reprint the
// prompt and the typed text after them, wraps or scrolls long lines at 80
// columns and ends the echo's line only with its answer: the output is
// still what follows the command's own echo, up to the prompt after it.
TEST(CaptureExaminer, ConsoleLinesAroundTheEcho) {
  // Each stream is fed once whole and once byte by byte. The final kind and answer must match, and
  // for prompt kinds so must result and prompt_line.
  struct Case {
    std::string name, command, prompt;
    bool answer;
    std::string stream;
    Kind kind;  // at the end of the stream
    // prompt_line is the prompt's line as inc.prompt_line() returns it. It ends in "\r" when a log
    // line follows the prompt.
    std::string result, prompt_line, answer_text;
  };
  const std::string config = "show running-config";
  const std::string out = "\r\nhostname sw\r\nvlan 10\r\nvlan 20\r\n";
  // `out` without its leading CR LF and final LF, which is how result() returns it.
  const std::string read = "hostname sw\r\nvlan 10\r\nvlan 20\r";
  const std::string copy = "copy running-config startup-config";
  const std::string question = "Overwrite file [startup-config].... (Y/N)[N] ?";
  const std::vector<Case> cases = {
      {"ReprintedPromptBeforeTheEcho", config, "switch#", false,
       kLog + "switch#" + config + out + "switch#", Kind::prompt, read, "switch#"},
      {"LogBeforeTheEcho", config, "switch#", false, kLog + config + out + "switch#", Kind::prompt,
       read, "switch#"},
      // Until an echo comes, a prompt is taken only once the switch is
      // quiet, as from a switch that echoes nothing; the output is then
      // cut as it always was.
      {"OnlyTheReprintedPromptSoFar", config, "switch#", false, kLog + "switch#", Kind::prompt_candidate,
       "\r\n%LINK-3-UPDOWN: Interface GigabitEthernet7, changed state to down\r", "switch#"},
      {"ReprintInsideTheEcho", config, "switch#", false,
       "show run" + kLog + "switch#show run" + "ning-config" + out + "switch#", Kind::prompt,
       read, "switch#"},
      {"LogInsideTheEcho", config, "switch#", false, "show run" + kLog + "ning-config" + out + "switch#",
       Kind::prompt, read, "switch#"},
      {"ReprintAfterTheEcho", config, "switch#", false,
       config + kLog + "switch#" + config + out + "switch#", Kind::prompt, read,
       "switch#"},
      // The switch's answer to the line end is still to come: the
      // reprint stopped after its prompt, so far.
      {"ReprintAfterTheEchoSoFar", config, "switch#", false, config + kLog + "switch#",
       Kind::prompt_candidate, "%LINK-3-UPDOWN: Interface GigabitEthernet7, changed state to down\r",
       "switch#"},
      {"LateLineOfTheCommandBefore", "interface gi1", "switch(config)#", false,
       "\r\nswitch(config)#" + kLog + "switch(config)#interface gi1\r\nswitch(config-if)#", Kind::prompt,
       "", "switch(config-if)#"},
      {"LogInTheReadOfThePrompt", config, "switch#", false, config + out + "switch#" + kLog,
       Kind::prompt_candidate, read, "switch#\r"},
      {"LogAfterTheModePrompt", "configure terminal", "switch#", false,
       "configure terminal\r\nswitch(config)#" + kLog, Kind::prompt_candidate, "", "switch(config)#\r"},
      {"ReprintedPromptAfterTheLog", config, "switch#", false,
       config + out + "switch#" + kLog + "switch#", Kind::prompt,
       read + "\nswitch#\r\n%LINK-3-UPDOWN: Interface GigabitEthernet7, changed state to down\r",
       "switch#"},
      {"NoEcho", config, "switch#", false, out + "switch#", Kind::prompt_candidate,
       "\r\n" + read, "switch#"},
      {"QuestionThenLog", copy, "switch#", true, copy + "\r\n" + question + kLog, Kind::confirm, "", "",
       "Y"},
      {"QuestionThenPartOfALog", copy, "switch#", true, copy + "\r\n" + question + "\r\n%LINK-3-UP",
       Kind::confirm, "", "", "Y"},
      {"QuestionThenLogAndReprint", copy, "switch#", true, copy + "\r\n" + question + kLog + question,
       Kind::confirm, "", "", "Y"},
      {"YesNoQuestionThenLog", "delete startup-config", "switch#", true,
       "delete startup-config\r\nAre you sure (yes/no)?" + kLog, Kind::confirm, "", "", "yes\r"},
      {"QuestionThenPrompt", copy, "switch#", true, copy + "\r\n" + question + kLog + "switch#",
       Kind::prompt_candidate, question + "\r\n%LINK-3-UPDOWN: Interface GigabitEthernet7, changed state to down\r",
       "switch#"},
      {"QuestionBeforeTheEcho", copy, "switch#", true,
       "\r\nDelete? (y/n)" + kLog + "switch#" + copy + "\r\n", Kind::none, "", ""},
  };
  for (const auto& c : cases) {
    // A step equal to the stream's size means one append. A step of 1 feeds bytes one at a time,
    // and substr clips the last piece at the end.
    for (std::size_t step : {c.stream.size(), std::size_t{1}}) {
      CaptureExaminer inc(c.command, c.prompt, c.answer);
      Examination e;
      for (std::size_t at = 0; at < c.stream.size(); at += step) {
        inc.append(std::string_view(c.stream).substr(at, step));
        e = inc.examine();
      }
      EXPECT_EQ(e.kind, c.kind) << c.name << " in pieces of " << step;
      EXPECT_EQ(e.answer, c.answer_text) << c.name;
      if (e.kind == Kind::prompt || e.kind == Kind::prompt_candidate) {
        EXPECT_EQ(inc.result(), c.result) << c.name;
        EXPECT_EQ(std::string(inc.prompt_line()), c.prompt_line) << c.name;
      }
    }
  }
}

// The user's text never chooses a keystroke: a command holding a pager
// prompt or a question of its own is not answered, however the console
// breaks up its echo, at any point of the echo's arrival. What the switch
// itself asks after the echo still is.
TEST(CaptureExaminer, TheCommandsOwnWordsAreNeverAnswered) {
  struct Case {
    std::string name, echo, after;
  };
  const std::string d = kDescription;
  // What a console prints after a log line: the log, the prompt and the whole command again.
  const std::string reprint = kLog + kIfPrompt + d;
  const std::vector<Case> cases = {
      {"Whole", d, ""},
      {"WrappedCrLf", echo_at_80(kIfPrompt, d, Echo::crlf), ""},
      {"WrappedSpaceCr", echo_at_80(kIfPrompt, d, Echo::space_cr), ""},
      {"Scrolled", echo_at_80(kIfPrompt, d, Echo::scroll), ""},
      {"Redrawn", d.substr(0, 30) + "\r" + kIfPrompt + d.substr(0, 30) + d.substr(30), ""},
      {"LogBefore", kLog + d, ""},
      {"ReprintBefore", kLog + kIfPrompt + d, ""},
      {"LogInside", d.substr(0, 22) + kLog + d.substr(22), ""},
      {"ReprintInside", d.substr(0, 40) + kLog + kIfPrompt + d.substr(0, 40) + d.substr(40), ""},
      {"ReprintAfter", d, reprint},
      {"WrappedReprintAfter", echo_at_80(kIfPrompt, d, Echo::crlf),
       kLog + kIfPrompt + echo_at_80(kIfPrompt, d, Echo::crlf)},
      {"ScrolledReprintAfter", echo_at_80(kIfPrompt, d, Echo::scroll),
       kLog + kIfPrompt + "$" + d.substr(31)},
      {"ReprintInsideAWrap", echo_at_80(kIfPrompt, d, Echo::crlf).substr(0, 70) + kLog + kIfPrompt +
                                 d.substr(0, 51) + "\r\n" + d.substr(51), ""},
  };
  for (const auto& c : cases) {
    for (bool late : {false, true}) {
      // The switch's own line end; "late": a log line comes first.
      std::string stream = c.echo + c.after + (late ? kLog : "") + "\r\n" + kIfPrompt;
      // The command is always d, whatever shape its echo takes in the stream.
      CaptureExaminer inc(d, kIfPrompt, true);
      Examination e;
      for (std::size_t at = 0; at < stream.size(); ++at) {
        inc.append(stream.substr(at, 1));
        e = inc.examine();
        // Checked after every byte, so no partial echo anywhere may count as a question or a
        // pager.
        ASSERT_TRUE(e.kind != Kind::confirm && e.kind != Kind::pager)
            << c.name << (late ? " late" : "") << " answered at " << at << ": "
            << stream.substr(0, at + 1);
        // Nor does a reprinted prompt end it at once.
        if (at + 1 < stream.size())
          ASSERT_NE(e.kind, Kind::prompt) << c.name << (late ? " late" : "") << " ended at " << at;
      }
      // A log line just before the prompt: done once the switch is quiet.
      EXPECT_EQ(e.kind, late ? Kind::prompt_candidate : Kind::prompt) << c.name;
      // The echo was recognised, even when it was wrapped, scrolled or split.
      EXPECT_TRUE(inc.echoed()) << c.name;
    }
  }

  // A scrolled line of characters wider than a byte: the backspaces count
  // columns.
  for (std::string after : {std::string(), kLog + kIfPrompt + "$" + kWideDescription.substr(60)}) {
    // echo_at_80 counts characters, not bytes, so the scroll's backspaces are fewer than the bytes
    // of the text they step back over.
    std::string stream = echo_at_80(kIfPrompt, kWideDescription, Echo::scroll) + after + "\r\n" + kIfPrompt;
    CaptureExaminer inc(kWideDescription, kIfPrompt, true);
    Examination e;
    for (std::size_t at = 0; at < stream.size(); ++at) {
      inc.append(stream.substr(at, 1));
      e = inc.examine();
      ASSERT_TRUE(e.kind != Kind::confirm && e.kind != Kind::pager) << "answered at " << at;
    }
    EXPECT_EQ(e.kind, Kind::prompt);
    EXPECT_TRUE(inc.echoed());
  }

  // The switch's own question and pager prompt after such an echo.
  for (const auto& c : cases) {
    CaptureExaminer q(d, kIfPrompt, true);
    // The same echo variants followed by the switch's own question must still be answered, on the
    // next line after the echo.
    q.append(c.echo + c.after + "\r\nReally? (y/n)");
    EXPECT_EQ(q.examine().kind, Kind::confirm) << c.name;
    CaptureExaminer p(d, kIfPrompt, true);
    // A pager prompt printed by the switch after any echo variant is still reported as pager.
    p.append(c.echo + c.after + "\r\nline\r\n--More--");
    EXPECT_EQ(p.examine().kind, Kind::pager) << c.name;
  }
}

// The expected values show the name before "(", "#" or ">". A prompt that begins with "(", or an
// empty prompt, yields an empty base.
TEST(PromptBase, Table) {
  EXPECT_EQ(prompt_base("switch#"), "switch");
  EXPECT_EQ(prompt_base("SG350-28(config-if)#"), "SG350-28");
  EXPECT_EQ(prompt_base("core-sw1>"), "core-sw1");
  EXPECT_EQ(prompt_base("(GS748Tv4) #"), "");
  EXPECT_EQ(prompt_base(""), "");
}

}  // namespace
}  // namespace tv::session
