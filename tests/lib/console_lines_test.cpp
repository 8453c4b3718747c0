// A switch console as installers meet it, over a pseudo-terminal and
// telnet: log lines whenever a cable is plugged (before, inside and after
// the echo, after a prompt, after a question; with and without the prompt
// and the typed text reprinted after them), long lines wrapped or scrolled
// at 80 columns, a character a read, the echo's line ended only with its
// answer. Each read returns its own command's output, the backup holds the
// running configuration, the switch receives exactly the rendered lines
// and the save is really made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "lib/peer_switch.hpp"
#include "lib/test_support.hpp"
#include "session/session_support.hpp"

namespace tv {
namespace {

using json::Json;
using testing::Peer;
namespace fs = std::filesystem;

const std::string kRunning =
    "hostname switch\n"
    "!\n"
    "interface vlan 20\n"
    " name Stage\n"
    "!\n"
    "interface gi1/0/1\n"
    " description spare\n"
    "!\n";

// The running configuration as read: the switch's line ends, less the one
// before the prompt.
std::string running_as_read() {
  std::string out;
  for (char c : kRunning) {
    if (c == '\n') out += '\r';
    out += c;
  }
  out.resize(out.size() - 1);
  return out;
}

struct Console {
  std::string name;
  std::vector<std::string> args;
};

class ConsoleLines : public ::testing::TestWithParam<Peer> {
 protected:
  void SetUp() override {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    testing::write_file(dir_ / "running.txt", kRunning);
  }

  // Connects to a fake switch with `extra` options, reads the running
  // configuration, applies `doc` with a save and reads it again; checks
  // each step and what the switch received.
  void read_apply_read(const Console& console, const Json& doc) {
    SCOPED_TRACE(console.name);
    const fs::path dir = dir_ / console.name;
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> args = {"--dialect", "cisco-cbs", "--no-captures", "--output",
                                     "show running-config=" + (dir_ / "running.txt").string()};
    args.insert(args.end(), console.args.begin(), console.args.end());
    testing::RecordingHandle handle(dir / "data");
    session::AppState state;
    lib::Services services{handle, &state};
    testing::PeerSwitch peer(GetParam(), args, dir);
    if (!peer.skip.empty()) GTEST_SKIP() << peer.skip;
    // Any exchange that waits for its time-out has gone wrong. A call still
    // waiting then ends once the session is gone, before what it uses goes.
    std::vector<std::shared_future<Result<json::OJson>>> calls;
    auto call = [&](const std::string& command, Json a = Json::object()) -> Result<json::OJson> {
      auto promise = std::make_shared<std::promise<Result<json::OJson>>>();
      calls.push_back(promise->get_future().share());
      lib::PageCall c{command, std::move(a),
                      lib::Reply([promise](Result<json::OJson> r) { promise->set_value(std::move(r)); })};
      EXPECT_TRUE(lib::invoke_handler(std::move(c), services)) << command;
      if (calls.back().wait_for(std::chrono::seconds(40)) != std::future_status::ready) {
        ADD_FAILURE() << command << " is still waiting";
        return err("no answer");
      }
      return calls.back().get();
    };
    struct Disconnect {
      std::function<void()> run;
      ~Disconnect() { run(); }
    } at_end{[&] {
      testing::call(services, "disconnect", Json::object());
      for (auto& f : calls) f.wait_for(std::chrono::seconds(150));
      testing::pumps_ended();
    }};

    auto connected = call("connect", {{"req", peer.request()}});
    ASSERT_TRUE(connected) << connected.error();
    const std::size_t before = peer.received_bytes().size();

    auto running = call("read_running_config");
    ASSERT_TRUE(running) << running.error();
    EXPECT_EQ(running->get<std::string>(), running_as_read());

    auto rendered = testing::call(services, "render_config",
                                  {{"config", doc}, {"dialect", "cisco-cbs"}, {"save", true}});
    ASSERT_TRUE(rendered.result.ok()) << rendered.result.error();
    std::vector<std::string> expected = {"show running-config", "show running-config",
                                         "configure terminal"};
    for (const auto& line : (*rendered.result)["lines"])
      if (line.get<std::string>().rfind('!', 0) != 0) expected.push_back(line.get<std::string>());
    const std::size_t total = expected.size() - 3;
    // The copy's answer has no line end: the next command follows it.
    expected.insert(expected.end(), {"end", "copy running-config startup-config", "Yshow running-config"});

    auto applied = call("apply_config", {{"config", doc}, {"save", true}, {"stamp", "20261217-0930"}});
    ASSERT_TRUE(applied) << applied.error();
    const auto& r = *applied;
    EXPECT_TRUE(r["failedCommand"].is_null()) << json::dump(r);
    EXPECT_EQ(r["sent"].get<std::size_t>(), total) << json::dump(r);
    EXPECT_EQ(r["total"].get<std::size_t>(), total);
    EXPECT_TRUE(r["saved"].get<bool>());
    EXPECT_EQ(testing::read_file(r["backupPath"].get<std::string>()), running_as_read());

    auto later = call("read_running_config");
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->get<std::string>(), running_as_read());
    EXPECT_EQ(testing::split_at_cr(peer.received_bytes().substr(before)), expected);
  }

  testing::TempDir dir_;
};

Json small_document() {
  return Json::parse(R"({
    "schema": "network-tool/config@1",
    "vlans": [{"id": 20, "name": "Dante"}, {"id": 30, "name": "Video"}],
    "ports": [{"range": "1-2", "mode": "access", "vlan": 20}, {"range": "3", "description": "FOH"}]
  })");
}

// Log lines before, inside and after the echo.
TEST_P(ConsoleLines, AroundTheEcho) {
  const std::vector<Console> consoles = {
      {"ReprintBeforeTheEchoOfTheRead", {"--log-line", "before-echo:reprint:0:show running-config"}},
      {"ReprintBeforeTheEchoOfTheReadPaused",
       {"--log-line", "before-echo:reprint:0:show running-config", "--reprint-pause-ms", "20"}},
      {"LogBeforeEveryEcho", {"--log-line", "before-echo:plain"}},
      {"ReprintBeforeEveryEcho", {"--log-line", "before-echo:reprint"}},
      {"LogInsideEveryEcho", {"--log-line", "inside-echo:plain"}},
      {"ReprintInsideEveryEcho", {"--log-line", "inside-echo:reprint"}},
      {"ReprintAfterEveryEchoEndedLate",
       {"--reply-delay-ms", "600", "--log-line", "after-echo:reprint"}},
      {"ReprintPausedAfterItsPromptAfterEveryEcho",
       {"--reply-delay-ms", "600", "--log-line", "after-echo:reprint", "--reprint-pause-ms", "100"}},
  };
  for (const auto& console : consoles) {
    read_apply_read(console, small_document());
    if (IsSkipped()) return;
  }
}

// Log lines after a prompt (in the same read, or a moment later with the
// prompt reprinted, while the next command is being typed) and after the
// copy's question.
TEST_P(ConsoleLines, AfterPromptsAndQuestions) {
  std::vector<std::string> with_the_prompt;
  for (const char* command : {"show running-config", "configure terminal", "vlan database", "exit", "end"}) {
    with_the_prompt.push_back("--log-line");
    with_the_prompt.push_back(std::string("after-prompt:plain:0:") + command);
  }
  const std::vector<Console> consoles = {
      {"LogWithThePrompt", with_the_prompt},
      {"ReprintAfterEveryPromptAtAConsolesPace",
       {"--split", "--byte-delay-ms", "1", "--read-size", "1", "--log-line", "after-prompt:reprint:50"}},
      {"LogAtOnceAfterTheQuestion", {"--log-line", "after-question:plain:0"}},
      {"LogSoonAfterTheQuestion", {"--log-line", "after-question:plain:50"}},
      {"ReprintAfterTheQuestion", {"--log-line", "after-question:reprint:250"}},
      {"LogAfterTheQuestionAtAConsolesPace",
       {"--split", "--byte-delay-ms", "1", "--read-size", "1", "--log-line", "after-question:plain:0"}},
  };
  for (const auto& console : consoles) {
    read_apply_read(console, small_document());
    if (IsSkipped()) return;
  }
}

// Descriptions and VLAN names of 64 characters (some of them wider than a
// byte) that hold the words of questions and pager prompts: the echo of
// their lines wraps or scrolls at 80 columns, or is broken by a log line,
// and their words are never answered.
TEST_P(ConsoleLines, TheUsersTextNeverTypesAKeystroke) {
  const std::vector<std::string> texts = {
      "B\xC3\xBChne left amplifier rack, patch bay B - confirm (yes/no) spare",
      "FOH desk uplink - Proceed? then check the --More-- DSP presets now",
      "Dante primary, [confirm] at the desk, Are you sure? (y/n) ok",
  };
  Json doc = {{"schema", "network-tool/config@1"}, {"vlans", Json::array()}, {"ports", Json::array()}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    doc["vlans"].push_back({{"id", 100 + i}, {"name", texts[i].substr(0, 32)}});
    doc["ports"].push_back({{"range", std::to_string(i + 1)}, {"description", texts[i]}});
  }
  const std::vector<std::string> slow = {"--split", "--byte-delay-ms", "1", "--read-size", "1"};
  const std::vector<std::string> late = {"--reply-delay-ms", "600"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Console> consoles = {
      {"WrappedCrLfLate", with({"--wrap", "crlf"}, late)},
      {"WrappedSpaceCrLate", with({"--wrap", "space-cr"}, late)},
      {"ScrolledSlowly", with({"--wrap", "scroll"}, slow)},
      {"ScrolledWithAReprintAfterTheEchoEndedLate",
       with({"--wrap", "scroll", "--log-line", "after-echo:reprint"}, late)},
      {"RedrawnSlowly", with({"--redraw-every", "20"}, slow)},
      {"ReprintInsideSlowly", with({"--log-line", "inside-echo:reprint", "--inside-echo-at", "40"}, slow)},
      {"LogInsideAWrappedEchoLate",
       with({"--wrap", "crlf", "--log-line", "inside-echo:plain", "--inside-echo-at", "30"}, late)},
      {"ReprintBeforeSlowly", with({"--log-line", "before-echo:reprint"}, slow)},
      {"WrappedWithAReprintAfterTheEchoEndedLate",
       with({"--wrap", "crlf", "--log-line", "after-echo:reprint"}, late)},
  };
  for (const auto& console : consoles) {
    read_apply_read(console, doc);
    if (IsSkipped()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, ConsoleLines, ::testing::Values(Peer::serial, Peer::telnet),
                         testing::peer_name);

}  // namespace
}  // namespace tv
