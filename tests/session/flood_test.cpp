// A switch that sends more than any real output: the command or the login
// ends with an error naming the capture limit, and the session goes on; a
// failure inside the pump ends the session's output instead of the process.

#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "session/connect.hpp"
#include "session/runner.hpp"
#include "session/session_support.hpp"

namespace tv::session {
namespace {

using testing::FakeSwitch;
using testing::flood_line;
using testing::RecordingSink;

constexpr std::size_t kMiB = std::size_t{1} << 20;

ConnectOptions limited(std::size_t limit) {
  auto o = testing::quick_options();
  o.capture_limit = limit;
  // Room for a loaded machine; the flooded logins end long before it.
  o.login.timeout = std::chrono::seconds(60);
  return o;
}

struct Connected {
  Connected(std::vector<std::string> args, const ConnectOptions& options,
            OutputSink sink_override = nullptr)
      : sw(std::move(args)) {
    auto r = connect(state, testing::serial_request(sw),
                     sink_override ? std::move(sink_override) : sink.sink(), options);
    EXPECT_TRUE(r) << r.error();
    if (auto s = state.current_session()) session = *s;
  }
  ~Connected() {
    disconnect(state);
    if (session) wait_closed(*session, Clock::now() + std::chrono::seconds(5));
  }
  // Until the terminal shows `tail` as the end of everything so far.
  bool output_ends_with(const std::string& tail) {
    return testing::eventually([&] { return sink.data().ends_with(tail); },
                               std::chrono::seconds(60));
  }

  FakeSwitch sw;
  AppState state;
  RecordingSink sink;
  std::shared_ptr<Session> session;
};

TEST(Flood, ACommandPastTheLimitFailsAndTheNextOneSucceeds) {
  Connected c({"--flood", "show mac address-table=3", "--generate", "show numbers=3"},
              limited(kMiB));
  ASSERT_TRUE(c.session);
  auto r = run_command(*c.session, "show mac address-table", std::chrono::seconds(60), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "The switch sent more than 1 MiB in answer to `show mac address-table`; the command "
            "was abandoned.");
  // The terminal shows all of it, to the prompt after the flood.
  ASSERT_TRUE(c.output_ends_with(flood_line(3 * 16384, "show mac address-table") + "switch#"));
  auto next = run_command(*c.session, "show numbers", std::chrono::seconds(30), false);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(*next, "000001 output line of show numbers\r\n000002 output line of show numbers\r\n"
                   "000003 output line of show numbers\r");
}

// The capture of `show big` is its echo, the line end, 4096 lines and the
// prompt: a limit of exactly that keeps it whole, one byte less does not.
TEST(Flood, ACaptureOfExactlyTheLimitIsWhole) {
  std::string lines;
  for (std::size_t n = 1; n <= 4096; ++n) lines += flood_line(n, "show big");
  const std::size_t capture = std::string("show big\r\n").size() + lines.size() +
                              std::string("switch#").size();
  for (std::size_t limit : {capture, capture - 1}) {
    SCOPED_TRACE(limit);
    Connected c({"--flood", "show big=0.25"}, limited(limit));
    ASSERT_TRUE(c.session);
    auto r = run_command(*c.session, "show big", std::chrono::seconds(60), false);
    if (limit == capture) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, lines.substr(0, lines.size() - 1));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), overflow_message("show big", limit));
    }
  }
}

// A switch that floods from the start, for ever or for longer than the
// limit before its login prompt: the login ends with the limit's error, not
// at its deadline with "No login prompt".
TEST(Flood, ALoginPastTheLimitFails) {
  const std::vector<std::vector<std::string>> switches = {{"--flood-login"},
                                                          {"--flood-login", "4"}};
  for (const auto& args : switches) {
    SCOPED_TRACE(args.size() == 1 ? "for ever" : "4 MiB");
    FakeSwitch sw(args);
    AppState state;
    RecordingSink sink;
    auto r = connect(state, testing::serial_request(sw), sink.sink(), limited(kMiB));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "The switch sent more than 1 MiB during the login without stopping at a login "
              "prompt.");
    EXPECT_FALSE(state.current_session());
    EXPECT_TRUE(sink.wait_closed());
  }
}

// Out of memory in the sink (the terminal's events) ends the session's
// output, as a hang-up would: the command waiting then and the next one
// answer "Not connected", the sink hears of the end, and the process lives
// on. The command's question stays unanswered, so no prompt can end it
// first.
TEST(Flood, ASinkThatThrowsEndsTheSession) {
  auto armed = std::make_shared<std::atomic<bool>>(false);
  RecordingSink record;
  auto inner = record.sink();
  Connected c({"--generate", "show numbers=3"}, testing::quick_options(),
              [armed, inner](const std::optional<std::string>& text) {
                if (text && armed->load()) throw std::bad_alloc();
                inner(text);
              });
  ASSERT_TRUE(c.session);
  armed->store(true);
  auto r = run_command(*c.session, "copy running-config startup-config", std::chrono::seconds(60),
                       false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not connected");
  EXPECT_TRUE(record.wait_closed());
  auto next = run_command(*c.session, "show numbers", std::chrono::seconds(30), false);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), "Not connected");
  disconnect(c.state);
  EXPECT_TRUE(testing::pumps_ended());
  EXPECT_EQ(record.closed(), 1);
}

}  // namespace
}  // namespace tv::session
