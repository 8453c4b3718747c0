#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "session/connect.hpp"
#include "session/runner.hpp"
#include "session/session_support.hpp"
#include "source_dir.hpp"

namespace tv::session {
namespace {

using std::chrono::milliseconds;
using testing::count;
using testing::FakeSwitch;
using testing::RecordingSink;

// Quick waits, but room for a slow start of a large recording on a busy machine.
session::ConnectOptions patient_options() {
  auto o = testing::quick_options();
  o.login.timeout = std::chrono::milliseconds(20000);
  return o;
}

// A logged-in session on the fake switch.
struct Connected {
  explicit Connected(std::vector<std::string> args,
                     config::Dialect dialect = config::Dialect::cisco_cbs,
                     session::ConnectOptions options = testing::quick_options())
      : sw(std::move(args)) {
    auto r = connect(state, testing::serial_request(sw, dialect), sink.sink(), options);
    EXPECT_TRUE(r) << r.error();
    if (auto s = state.current_session()) session = *s;
  }
  ~Connected() {
    disconnect(state);
    if (session) wait_closed(*session, Clock::now() + std::chrono::seconds(5));
  }
  Result<std::string> run(std::string_view command, milliseconds timeout = milliseconds(5000),
                          bool confirm = false) {
    return run_command(*session, command, timeout, confirm);
  }
  // What the switch received after the login.
  std::string received_after_login() {
    std::string all = sw.received_bytes();
    auto at = all.find("terminal datadump\r");
    return at == std::string::npos ? all : all.substr(at + 18);
  }

  FakeSwitch sw;
  AppState state;
  RecordingSink sink;
  std::shared_ptr<Session> session;
};

std::string capture_file(const std::string& rel) {
  std::ifstream in(tv::testing::source_dir() + "/tests/fixtures/captures/" + rel);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The capture as the switch prints it: CR LF line ends, no final line end.
std::string as_printed(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(RunCommand, PagesThroughThreePagesWithTwoSpaces) {
  Connected c({"--keep-pager", "--pager-lines", "16"});
  ASSERT_TRUE(c.session);
  auto r = c.run("show interfaces status");
  ASSERT_TRUE(r) << r.error();
  std::string expected = as_printed(capture_file(
      "ntc-templates/cisco_s300/show_interfaces_status/cisco_s300_show_interfaces_status.raw"));
  // The pager's erasure (CR, spaces, CR) stays at the start of the next page.
  std::string got = *r;
  std::string erased;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == '\r' && i + 1 < got.size() && got[i + 1] == ' ') {
      auto end = got.find('\r', i + 1);
      i = end;
      continue;
    }
    erased += got[i];
  }
  EXPECT_EQ(erased, expected + "\r");
  EXPECT_EQ(got.find("More:"), std::string::npos);
  EXPECT_EQ(c.received_after_login(), "show interfaces status\r  ");
  EXPECT_EQ(c.session->prompt(), "switch#");
}

TEST(RunCommand, AnswersConfirmationQuestions) {
  struct Case {
    std::string command, answer;
  };
  const std::vector<Case> cases = {
      {"copy running-config startup-config", "Y"},
      {"reload", "\r"},
      {"delete startup-config", "yes\r"},
  };
  Connected c({"--start-level", "privileged", "--question-result", "Done."});
  ASSERT_TRUE(c.session);
  std::string expected_log;
  for (const auto& k : cases) {
    auto r = c.run(k.command, milliseconds(5000), true);
    ASSERT_TRUE(r) << k.command << ": " << r.error();
    EXPECT_NE(r->find("Done."), std::string::npos) << *r;
    expected_log += k.command + "\r" + k.answer;
  }
  EXPECT_EQ(c.received_after_login(), expected_log);
}

TEST(RunCommand, UnansweredQuestionTimesOutAndTheSessionGoesOn) {
  Connected c({});
  ASSERT_TRUE(c.session);
  auto r = c.run("copy running-config startup-config", milliseconds(800), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Timed out waiting for the switch to finish `copy running-config startup-config`.");
  // The fake still waits for its answer: this "n" ends the question. Its
  // prompt comes back before the next command, so that the next capture
  // holds only that command's own output.
  ASSERT_TRUE(send_input(c.state, "n"));
  ASSERT_TRUE(c.sink.wait_data("(Y/N)[N] ?n\r\n\r\nswitch#")) << c.sink.data();
  auto next = c.run("configure terminal");
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(c.session->prompt(), "switch(config)#");
  EXPECT_EQ(c.received_after_login().find("Y"), std::string::npos);
}

// At real timing: a "Y" the switch ignores gets one "\r" no sooner than 4 s
// later, from a recheck long before the time-out.
TEST(RunCommand, NudgesAnIgnoredAnswerOnce) {
  Connected c({"--ignore-answers", "1"});
  ASSERT_TRUE(c.session);
  // The answer goes out after the command, so no nudge can reach the switch
  // sooner than 4 s after this.
  const double began = testing::steady_seconds();
  auto r = c.run("copy running-config startup-config", milliseconds(30000), true);
  ASSERT_TRUE(r) << r.error();
  std::vector<testing::Received> got = c.sw.received();
  double y_at = -1, cr_at = -1;
  int crs_after_y = 0;
  for (auto& g : got) {
    if (g.bytes == "Y") y_at = g.time;
    if (y_at > 0 && g.time > y_at && g.bytes == "\r") {
      if (cr_at < 0) cr_at = g.time;
      ++crs_after_y;
    }
  }
  ASSERT_GT(y_at, 0);
  ASSERT_GT(cr_at, 0);
  EXPECT_GE(cr_at - began, 4.0);  // the switch's times are on the same clock
  // A nudge left to the deadline would come at 30 s.
  EXPECT_LT(cr_at - y_at, 15.0);
  // The exchange has ended at the prompt that followed the nudge.
  EXPECT_EQ(crs_after_y, 1);
}

TEST(RunCommand, SilentCommandTimesOutWithTheCommandAsPassed) {
  // Silent for longer than the time-out and the wait after it together.
  Connected c({"--generate", "show slow=3", "--pause-at", "000001 output:4000"});
  ASSERT_TRUE(c.session);
  auto r = c.run("show slow", milliseconds(500));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Timed out waiting for the switch to finish `show slow`.");
  // The rest of the late output and its prompt come before the next command.
  ASSERT_TRUE(c.sink.wait_data("000003 output line of show slow\r\nswitch#")) << c.sink.data();
  // Room for the fake's 4 s pause on a loaded machine.
  auto next = c.run("show slow", milliseconds(30000));
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(*next, "000001 output line of show slow\r\n000002 output line of show slow\r\n"
                   "000003 output line of show slow\r");
}

TEST(RunCommand, TypedInputReachesTheSwitchDuringAnExchange) {
  // The switch's question waits for a key and the exchange does not answer
  // it: only typed input that gets through while the exchange runs ends it.
  Connected c({});
  ASSERT_TRUE(c.session);
  const std::string command = "copy running-config startup-config";
  std::thread typist([&] {
    // Typed once the switch has the command, so the key belongs to this exchange.
    testing::eventually([&] { return c.received_after_login().find(command + "\r") != std::string::npos; });
    EXPECT_TRUE(send_input(c.state, "\r"));
  });
  auto r = c.run(command, milliseconds(20000), false);
  typist.join();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(c.received_after_login(), command + "\r\r");
}

// A console at about 9600 baud (a few ms per byte) still printing when the
// time-out passes: the exchange goes on to the prompt.
TEST(RunCommand, OutputAfterTheDeadlineKeepsTheExchangeGoing) {
  Connected c({"--generate", "show slow=12", "--split", "--byte-delay-ms", "3"});
  ASSERT_TRUE(c.session);
  auto r = c.run("show slow", milliseconds(300));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(count(*r, "output line of show slow"), 12u);
  EXPECT_NE(r->find("000012 output line of show slow"), std::string::npos);
  EXPECT_EQ(c.session->prompt(), "switch#");
}

// Once the output has ended, a command fails with "Not connected" instead of
// waiting out its time-out: whether it was waiting already or comes later.
TEST(RunCommand, SwitchHangsUp) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool hang_up_first;
  };
  const Case cases[] = {
      {"before the command", {}, true},
      {"during the command", {"--drop-on", "show clock"}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Connected c(k.args);
    ASSERT_TRUE(c.session);
    if (k.hang_up_first) {
      c.sw.stop();
      EXPECT_TRUE(c.sink.wait_closed());
    }
    // The read time-out of a running configuration.
    auto r = c.run("show clock", std::chrono::seconds(120));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Not connected");
    auto next = c.run("show clock", std::chrono::seconds(120));
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error(), "Not connected");
    EXPECT_TRUE(c.sink.wait_closed());
    EXPECT_EQ(c.sink.closed(), 1);
    disconnect(c.state);
    ASSERT_TRUE(testing::pumps_ended());
    EXPECT_EQ(c.sink.closed(), 1);
  }
}

// A port description that asks a question is echoed without a line feed
// first; its words are not a question to answer.
TEST(RunCommandMends, NoAnswerOnTheCommandsOwnEcho) {
  Connected c({"--reply-delay-ms", "300"});
  ASSERT_TRUE(c.session);
  ASSERT_TRUE(c.run("configure terminal"));
  ASSERT_TRUE(c.run("interface gi1/0/1"));
  for (std::string line : {"description Are you sure", "description Proceed?"}) {
    auto r = c.run(line, milliseconds(5000), true);
    ASSERT_TRUE(r) << r.error();
  }
  EXPECT_EQ(c.received_after_login(),
            "configure terminal\rinterface gi1/0/1\rdescription Are you sure\r"
            "description Proceed?\r");
}

// Texts of a description, a VLAN name or a pool name that read like a pager
// prompt or a question, as the configuration lines that carry them.
std::vector<std::string> lines_holding_prompt_words() {
  const std::vector<std::string> texts = {
      "are you sure", "Are You Sure", "continue?", "Continue ?", "proceed?", "Proceed? AV",
      "(y/n)", "[Y/N]", "(yes/no)", "Stage (yes/no) spare", "[yes/no]", "[confirm]",
      "--More--", "-- MORE --", "More: <space>", "Press any key to continue",
      "press <SPACE> to continue"};
  std::vector<std::string> lines = {"configure terminal", "interface gi1/0/1"};
  for (const auto& t : texts) {
    lines.push_back("description " + t);
    lines.push_back("description \"" + t + " spare\"");
  }
  lines.push_back("exit");
  lines.push_back("interface vlan 20");
  for (const auto& t : texts) lines.push_back("name \"" + t + "\"");
  lines.push_back("exit");
  for (const auto& t : texts) {
    if (t.find(' ') != std::string::npos) continue;
    lines.push_back("ip dhcp pool network " + t);
    lines.push_back("exit");
  }
  lines.push_back("end");
  return lines;
}

// A switch that echoes a byte at a time: the echo of the line just sent is
// never a pager prompt or a question, so the switch gets exactly the lines.
// Its own question and pager are still answered, with or without an echo.
TEST(RunCommandMends, AnEchoArrivingInPiecesIsNeverAnswered) {
  const std::vector<std::vector<std::string>> switches = {
      {"--split", "--byte-delay-ms", "1", "--keep-pager", "--pager-lines", "10",
       "--generate", "show many=25"},
      {"--split", "--no-echo", "--keep-pager", "--pager-lines", "10", "--generate",
       "show many=25"},
  };
  for (const auto& args : switches) {
    SCOPED_TRACE(args[1]);
    Connected c(args);
    ASSERT_TRUE(c.session);
    std::string expected;
    for (const auto& line : lines_holding_prompt_words()) {
      auto r = c.run(line, milliseconds(20000), true);
      ASSERT_TRUE(r) << line << ": " << r.error();
      expected += line + "\r";
    }
    auto copied = c.run("copy running-config startup-config", milliseconds(20000), true);
    ASSERT_TRUE(copied) << copied.error();
    expected += "copy running-config startup-config\rY";
    auto paged = c.run("show many", milliseconds(20000), true);
    ASSERT_TRUE(paged) << paged.error();
    EXPECT_EQ(count(*paged, "output line of show many"), 25u);
    expected += "show many\r  ";
    EXPECT_EQ(c.session->prompt(), "switch#");
    EXPECT_EQ(c.received_after_login(), expected);
  }
}

// A switch printing a byte at a time shows a question's first words before
// its answer choices: each question gets one answer, chosen from its whole
// text, as when the question arrives at once.
TEST(RunCommandMends, AQuestionArrivingInPiecesIsAnsweredFromItsWholeText) {
  struct Case {
    std::string command, question, answer;
  };
  const std::vector<Case> cases = {
      {"delete startup-config", "Are you sure (yes/no)?", "yes\r"},
      {"boot system image-2", "Continue? [yes/no]", "yes\r"},
      {"write erase",
       "Erasing the nvram filesystem will remove all configuration files! Continue? [confirm]",
       "\r"},
      {"copy running-config startup-config", "Overwrite file [startup-config].... (Y/N)[N] ?",
       "Y"},
  };
  std::vector<std::string> questions;
  for (const auto& k : cases) {
    questions.push_back("--confirm");
    questions.push_back(k.command + "=" + k.question);
  }
  const std::vector<std::vector<std::string>> switches = {
      {"--split", "--byte-delay-ms", "1"},
      {},
  };
  for (auto args : switches) {
    SCOPED_TRACE(args.empty() ? "whole writes" : "a byte at a time");
    args.insert(args.end(), questions.begin(), questions.end());
    args.insert(args.end(), {"--start-level", "privileged", "--question-result", "Done."});
    Connected c(args);
    ASSERT_TRUE(c.session);
    std::string expected;
    for (const auto& k : cases) {
      auto r = c.run(k.command, milliseconds(20000), true);
      ASSERT_TRUE(r) << k.command << ": " << r.error();
      EXPECT_NE(r->find(k.question), std::string::npos) << *r;
      EXPECT_NE(r->find("Done."), std::string::npos) << *r;
      expected += k.command + "\r" + k.answer;
    }
    // Once the switch has read this, it has read every key sent before it.
    ASSERT_TRUE(c.run("end"));
    EXPECT_EQ(c.received_after_login(), expected + "end\r");
  }
}

// "VLAN #" ending a chunk in the middle of a table is not the end.
TEST(RunCommandMends, PromptLookingLineInsideOutputWaits) {
  auto dir = std::filesystem::temp_directory_path() / ("tv-vlan-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "vlans.txt");
    f << "Port      VLAN #\nPort      Name\ngi1/0/1   10\ngi1/0/2   20\n";
  }
  Connected c({"--output", "show vlans=" + (dir / "vlans.txt").string(), "--pause-at",
               "VLAN #:120"});
  ASSERT_TRUE(c.session);
  auto r = c.run("show vlans");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "Port      VLAN #\r\nPort      Name\r\ngi1/0/1   10\r\ngi1/0/2   20\r");
  auto next = c.run("show vlans");
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, *r);
  std::filesystem::remove_all(dir);
}

// Output split at every byte across many pager pages: every line arrives
// once, in order.
TEST(RunCommandMends, NothingIsLostAroundPagerAnswers) {
  Connected c({"--keep-pager", "--pager-lines", "5", "--generate", "show many=40", "--split"});
  ASSERT_TRUE(c.session);
  auto r = c.run("show many", milliseconds(30000));
  ASSERT_TRUE(r) << r.error();
  std::string expected;
  for (int i = 1; i <= 40; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%06d output line of show many", i);
    EXPECT_EQ(count(*r, line), 1u) << line;
  }
  EXPECT_EQ(count(c.received_after_login(), " "), 7u + 1u);  // 7 pager answers, "show many"
}

TEST(RunCommand, ReplayedSessionWithEscapes) {
  std::string root = tv::testing::source_dir();
  Connected c({"--dialect", "netgear-fastpath", "--login", "none", "--replay",
               root + "/tests/fixtures/captures/oxidized/netgear_GS752TPP_6.0.10.14_simulation.yaml"},
              config::Dialect::netgear_fastpath, patient_options());
  ASSERT_TRUE(c.session);
  EXPECT_EQ(c.session->prompt(), "19sw011#");
  auto r = c.run("show version");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->substr(0, 34), "Loader Version   : 1.0.0.5\nLoader ");
  EXPECT_NE(r->find("SN               : 0XX000XXX000X"), std::string::npos);
  EXPECT_EQ(r->find("19sw011"), std::string::npos);
}

}  // namespace
}  // namespace tv::session
