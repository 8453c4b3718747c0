/*
 * Drives session commands through the dispatcher against a fake switch over a pseudo-terminal,
 * with a recording handle that collects events. The tests cover connect, read, input and
 * disconnect; the errors given when no session is open; keystrokes sent without waiting, which
 * must still arrive in order; and a reply sink that throws. Each test builds its own Services from
 * a RecordingHandle and an AppState, and connects before any session command. The last test checks
 * that a job which throws on the worker pool does not stop later jobs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <new>
#include <sstream>

#include "lib/test_support.hpp"
#include "lib/worker_pool.hpp"
#include "session/fake_switch_harness.hpp"
#include "session/session.hpp"
#include "source_dir.hpp"

namespace tv::lib {
namespace {

using tv::testing::call;
using tv::testing::FakeSwitch;
using tv::testing::RecordingHandle;

// Builds the connect command's arguments: a serial transport to the fake switch's port at 9600
// baud, for the cisco-cbs dialect.
json::Json connect_args(const std::string& port) {
  return json::Json::parse(R"({"req":{"transport":{"kind":"serial","port":")" + port +
                           R"(","baud":9600},"dialect":"cisco-cbs","user":"admin","password":"secret"}})");
}

// Counts only session-closed events with a null payload; each match adds a bool, so it counts as
// 1.
int closed_events(const RecordingHandle& h) {
  int n = 0;
  for (auto& [name, payload] : h.events()) n += name == "session-closed" && payload.is_null();
  return n;
}

TEST(SessionCommands, ConnectReadDisconnect) {
  FakeSwitch sw({"--keep-pager", "--pager-lines", "30"});
  RecordingHandle handle;
  session::AppState state;
  Services services{handle, &state};

  auto c = call(services, "connect", connect_args(sw.path()));
  ASSERT_TRUE(c.result) << c.result.error();
  // The exact answer text fixes the key order: prompt first, then parsersVerified.
  EXPECT_EQ(json::dump(*c.result), R"({"prompt":"switch#","parsersVerified":true})");

  auto ports = call(services, "read_ports", json::Json::object());
  ASSERT_TRUE(ports.result) << ports.result.error();
  ASSERT_EQ(ports.result->size(), 28u);
  EXPECT_EQ((*ports.result)[0], "gi1");

  auto config = call(services, "read_running_config", json::Json::object());
  ASSERT_TRUE(config.result) << config.result.error();
  // Only the fixture's first line is compared with the start of the read, because the full text is
  // not expected to match the file.
  std::ifstream in(tv::testing::source_dir() +
                   "/tests/fixtures/captures/napalm-s350/test_get_config/CBS350-24P-4G/"
                   "show_running_config.txt");
  std::stringstream file;
  file << in.rdbuf();
  std::string text = config.result->get<std::string>();
  EXPECT_NE(text.find("hostname"), std::string::npos);
  // Even with the pager kept on, the text returned must not contain the pager's "More:" prompt.
  EXPECT_EQ(text.find("More:"), std::string::npos);
  std::string first_line = file.str().substr(0, file.str().find('\n'));
  EXPECT_EQ(text.substr(0, first_line.size()), first_line);

  auto typed = call(services, "send_input", json::Json::parse(R"({"data":"show clock\r"})"));
  ASSERT_TRUE(typed.result) << typed.result.error();
  // send_input answers null once the data is accepted, not with the switch's output.
  EXPECT_TRUE(typed.result->is_null());

  auto d = call(services, "disconnect", json::Json::object());
  ASSERT_TRUE(d.result);
  EXPECT_TRUE(d.result->is_null());
  // Disconnect answers before the close event is emitted, so this polls for up to 5 seconds and
  // then requires exactly one event.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (closed_events(handle) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(closed_events(handle), 1);
  bool saw_data = false;
  for (auto& [name, payload] : handle.events())
    if (name == "terminal-data" && payload.is_string()) saw_data = true;
  EXPECT_TRUE(saw_data);
  // The switch must have received the read's command ending in a carriage return, followed
  // directly by a space.
  EXPECT_NE(sw.received_bytes().find("show running-config\r "), std::string::npos);
}

TEST(SessionCommands, WithoutASession) {
  RecordingHandle handle;
  session::AppState state;
  Services services{handle, &state};
  for (const char* name : {"read_ports", "read_running_config"})
    EXPECT_EQ(call(services, name, json::Json::object()).result.error(), "Not connected to a switch.");
  EXPECT_EQ(call(services, "send_input", json::Json::parse(R"({"data":"x"})")).result.error(),
            "Not connected to a switch.");
  EXPECT_TRUE(call(services, "disconnect", json::Json::object()).result->is_null());
  // With no data key the argument error wins over the missing session, so arguments are checked
  // first.
  EXPECT_EQ(call(services, "send_input", json::Json::object()).result.error(),
            "command send_input missing required key data");
  auto bad = call(services, "connect",
                  json::Json::parse(R"({"req":{"transport":{"kind":"SSH","host":"h","port":22},"dialect":"cisco-cbs","user":"u","password":"p"}})"));
  // Transport kinds are matched case-sensitively: "SSH" is rejected and the accepted spellings are
  // listed.
  EXPECT_EQ(bad.result.error(),
            "invalid args `req` for command `connect`: unknown variant `SSH`, expected one of "
            "`serial`, `ssh`, `telnet`");
  EXPECT_TRUE(handle.events().empty());
}

// The terminal sends each keystroke as its own call and never waits for the
// answer; the switch must still get them in the order they were typed.
TEST(SessionCommands, KeystrokesReachTheSwitchInOrder) {
  FakeSwitch sw({"--start-level", "privileged"});
  RecordingHandle handle;
  session::AppState state;
  Services services{handle, &state};
  ASSERT_TRUE(call(services, "connect", connect_args(sw.path())).result);

  std::string typed;
  // 4000 letters in a shifting pattern, so bytes that are dropped or swapped show up as a
  // mismatch.
  for (int i = 0; i < 4000; ++i) typed += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  // The counter is shared with every reply callback, which may run after this loop has ended.
  auto answered = std::make_shared<std::atomic<int>>(0);
  for (char c : typed) {
    lib::PageCall keystroke{"send_input", json::Json{{"data", std::string(1, c)}},
                            lib::Reply([answered](Result<json::OJson>) { ++*answered; })};
    ASSERT_TRUE(lib::invoke_handler(std::move(keystroke), services));
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Everything after the last line end of the login is typed input.
  auto received = [&] {
    auto all = sw.received_bytes();
    // The typed text contains no carriage return, so everything after the login's last one is the
    // keystrokes.
    return all.substr(all.rfind('\r') + 1);
  };
  // Waits until every call has been answered and every byte has arrived, giving up after 30
  // seconds.
  while ((*answered < static_cast<int>(typed.size()) || received().size() < typed.size()) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(*answered, static_cast<int>(typed.size()));
  auto got = received();
  // The offset of the first byte that differs, reported so a failure shows where the order broke.
  auto first_wrong = std::mismatch(got.begin(), got.end(), typed.begin(), typed.end()).first - got.begin();
  EXPECT_TRUE(got == typed) << got.size() << " of " << typed.size() << " bytes arrived, the first out of place at "
                            << first_wrong;
  call(services, "disconnect", json::Json::object());
}

// A reply sink that throws on its first call (no memory to encode the
// answer) and hands its later calls on.
lib::Reply failing_once(std::shared_ptr<std::promise<Result<json::OJson>>> promise) {
  // The count is shared by all copies of the sink, so only the very first call throws.
  auto calls = std::make_shared<int>(0);
  return lib::Reply([promise, calls](Result<json::OJson> r) {
    if ((*calls)++ == 0) throw std::bad_alloc();
    promise->set_value(std::move(r));
  });
}

// An answer that cannot be handed on still answers the call, with an
// error; the worker that ran it, and the keystrokes' queue, go on working.
TEST(SessionCommands, AnAnswerThatCannotBeDeliveredIsAnError) {
  FakeSwitch sw({"--start-level", "privileged"});
  RecordingHandle handle;
  session::AppState state;
  Services services{handle, &state};
  ASSERT_TRUE(call(services, "connect", connect_args(sw.path())).result);
  struct Case {
    const char* name;
    const char* args;
  };
  // One read command and one keystroke, the second of which goes through the keystrokes' queue.
  const Case cases[] = {{"read_ports", "{}"}, {"send_input", R"({"data":"a"})"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto promise = std::make_shared<std::promise<Result<json::OJson>>>();
    auto answered = promise->get_future();
    ASSERT_TRUE(lib::invoke_handler(
        lib::PageCall{k.name, json::Json::parse(k.args), failing_once(promise)}, services));
    // The call is still answered: the sink's second call carries the error.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto r = answered.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Internal error: the answer could not be delivered: std::bad_alloc");
    // The same command, sent again, must succeed, which shows the worker and queue survived.
    auto again = call(services, k.name, json::Json::parse(k.args));
    ASSERT_TRUE(again.answered);
    EXPECT_TRUE(again.result) << again.result.error();
  }
  // Both "a" keystrokes, the one whose answer failed and the retry, reached the switch.
  EXPECT_TRUE(sw.logged("aa"));
  call(services, "disconnect", json::Json::object());
}

TEST(Workers, AJobThatThrowsLeavesThePoolWorking) {
  // Three rounds, each proving that a job queued after a throwing one still runs.
  for (int round = 0; round < 3; ++round) {
    lib::run_async([] { throw std::bad_alloc(); });
    std::promise<void> ran;
    auto done = ran.get_future();
    lib::run_async([&ran] { ran.set_value(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
}

}  // namespace
}  // namespace tv::lib
