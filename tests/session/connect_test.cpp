/*
 * Runs the session's connect step against a FakeSwitch and a loopback listener, then checks what
 * the switch received, what reached the RecordingSink and what AppState holds afterwards. connect
 * performs the login, keeps the session in AppState and passes console output to the sink. The
 * sink must be closed exactly once, by disconnect, by a failed connect or by a later connect that
 * replaces the session. A parameterised table covers login paths. Further tests adjust LoginTiming
 * on the options to check nudges and deadlines, check that NUL-bearing requests are refused
 * without touching the current session, and check both JSON forms that read_connect_request
 * accepts.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "session/connect.hpp"
#include "session/runner.hpp"
#include "session/session_support.hpp"
#include "transport/serial.hpp"

namespace tv::session {
namespace {

using config::Dialect;
using testing::count;
using testing::FakeSwitch;
using testing::RecordingSink;

// One row of the Login table. The name becomes the generated test's name through the lambda at the
// end of the instantiation, so it must be a valid test-name suffix.
struct LoginCase {
  std::string name;
  // Flags handed to FakeSwitch to shape how it behaves, e.g. {"--enable-password", "en"} or
  // {"--start-level", "privileged"}.
  std::vector<std::string> fake_args;
  Dialect dialect = Dialect::cisco_cbs;
  std::string password = "secret";
  // Left empty, the request carries no enable password. EnableFallsBackToLoginPassword shows that
  // the login password is then sent at the enable prompt instead.
  std::string enable_password;
  // Expected: the prompt, or the error message.
  std::string prompt;
  // Empty means connect must succeed and leave a session. Otherwise r.error() must equal this text
  // exactly and AppState must hold no session.
  std::string error;
  // Byte sequences the switch must have received, in this order.
  std::vector<std::string> sent;
  // Each of these must be absent anywhere in the received bytes. For example, "enable\renable"
  // would show that enable was typed again right after being refused.
  std::vector<std::string> not_sent;
};

class Login : public ::testing::TestWithParam<LoginCase> {};

// Success and failure take separate branches, but both must end with the sink closed exactly once
// and with the `sent` sequences found in order in what the fake received.
TEST_P(Login, Outcome) {
  const LoginCase& c = GetParam();
  FakeSwitch sw(c.fake_args);
  // The fake must expose a device path before serial_request builds the transport from it.
  ASSERT_FALSE(sw.path().empty());
  AppState state;
  RecordingSink sink;
  auto req = testing::serial_request(sw, c.dialect);
  req.password = c.password;
  req.enable_password = c.enable_password;
  auto r = connect(state, req, sink.sink(), testing::quick_options());
  if (c.error.empty()) {
    // On failure the error and everything the console printed are streamed out, so a broken login
    // shows where it stopped.
    ASSERT_TRUE(r) << r.error() << "\n" << sink.data();
    EXPECT_EQ(r->prompt, c.prompt);
    EXPECT_EQ(r->parsers_verified, config::parsers_verified(c.dialect));
    ASSERT_TRUE(state.current_session());
    // While the session lives, the sink stays open. Only the disconnect below may close it.
    EXPECT_EQ(sink.closed(), 0);
    disconnect(state);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(state.current_session());
  }
  // In the failure branch nothing here calls disconnect, so this wait passes only if connect
  // itself closed the sink.
  ASSERT_TRUE(sink.wait_closed());
  std::string got = sw.received_bytes();
  // Search cursor: each match moves it past its own end, so the `sent` items must appear in order
  // and must not overlap. For "admin\rsecret\r", "admin\r" is found at 0, which sets `at` to 6,
  // and "secret\r" is then found at 6.
  std::size_t at = 0;
  for (const auto& s : c.sent) {
    auto found = got.find(s, at);
    ASSERT_NE(found, std::string::npos) << "missing " << s << " in " << got;
    at = found + s.size();
  }
  // Unlike `sent`, every `not_sent` item is searched for from the start of the stream.
  for (const auto& s : c.not_sent) EXPECT_EQ(got.find(s), std::string::npos) << s << " in " << got;
  ASSERT_TRUE(testing::pumps_ended());
  // The close count is read only after pumps_ended, so a second close coming late from a
  // background pump would be counted here.
  EXPECT_EQ(sink.closed(), 1);
}

// String copies of the library's messages, so they can fill LoginCase::error and be compared with
// r.error().
const std::string kRejected(kLoginRejected);
const std::string kNoPrompt(kNoLoginPrompt);

// Rows with an empty error expect a prompt. RefusedEnableIsNotRetried gives the fake a different
// enable password, so login stays at "switch>" and still turns paging off without retyping enable.
// PasswordOnly never sends the user name. PressAnyKey and QuietConsoleIsNudged both expect a lone
// CR before the user name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Login,
    ::testing::Values(
        LoginCase{"UserPasswordEnable", {}, Dialect::cisco_cbs, "secret", "", "switch#", "",
                  {"admin\r", "secret\r", "enable\r", "terminal datadump\r"}},
        LoginCase{"EnablePasswordGiven",
                  {"--enable-password", "en"},
                  Dialect::cisco_sg300, "secret", "en", "switch#", "",
                  {"admin\r", "secret\r", "enable\r", "en\r", "terminal datadump\r"}},
        LoginCase{"EnableFallsBackToLoginPassword",
                  {"--enable-password", "secret"},
                  Dialect::cisco_cbs, "secret", "", "switch#", "",
                  {"admin\r", "secret\r", "enable\r", "secret\r"}},
        LoginCase{"RefusedEnableIsNotRetried",
                  {"--enable-password", "other"},
                  Dialect::cisco_cbs, "secret", "", "switch>", "",
                  {"enable\r", "secret\r", "terminal datadump\r"}, {"enable\renable"}},
        LoginCase{"PrivilegedAtOnce", {"--start-level", "privileged"}, Dialect::cisco_cbs,
                  "secret", "", "switch#", "", {"admin\r", "secret\r"}, {"enable"}},
        LoginCase{"WrongPassword", {}, Dialect::cisco_cbs, "wrong", "", "", kRejected,
                  {"admin\r", "wrong\r"}},
        LoginCase{"LoginIncorrect", {"--reject-login"}, Dialect::aruba_aos_cx, "secret", "", "",
                  kRejected, {"admin\r", "secret\r"}},
        LoginCase{"UserPromptAfterPassword",
                  {"--reject-login", "--dialect", "extreme-voss"},
                  Dialect::extreme_voss, "secret", "", "", kRejected, {"admin\r", "secret\r"}},
        LoginCase{"PasswordOnly", {"--login", "password", "--dialect", "aruba-aos-s"},
                  Dialect::aruba_aos_s, "secret", "", "switch#", "",
                  {"secret\r", "enable\r", "no page\r"}, {"admin"}},
        LoginCase{"PressAnyKey", {"--login", "continue"}, Dialect::cisco_cbs, "secret", "",
                  "switch#", "", {"\r", "admin\r", "secret\r"}},
        LoginCase{"QuietConsoleIsNudged", {"--quiet-start"}, Dialect::cisco_cbs, "secret", "",
                  "switch#", "", {"\r", "admin\r", "secret\r"}},
        LoginCase{"UnifiPagingOff",
                  {"--dialect", "ubiquiti-unifi", "--start-level", "privileged"},
                  Dialect::ubiquiti_unifi, "secret", "", "(switch) #", "",
                  {"cli\r", "enable\r", "terminal length 0\r"}},
        LoginCase{"NetgearPrompt", {"--dialect", "netgear-fastpath", "--user-prompt", "Username:"},
                  Dialect::netgear_fastpath,
                  "secret", "", "(switch) #", "", {"admin\r", "terminal length 0\r"}},
        // The switch hangs up on it: the command ends at once, not at its time-out.
        LoginCase{"PagingOffFails", {"--drop-on", "terminal datadump"}, Dialect::cisco_cbs,
                  "secret", "", "", "Not connected",
                  {"terminal datadump\r"}}),
    [](const auto& info) { return info.param.name; });

// The fake prints nothing at all: five nudges, then the deadline.
TEST(LoginDeadline, SilentConsole) {
  // With --silent the fake prints nothing, so the only bytes on the line are the nudges.
  FakeSwitch sw({"--silent"});
  AppState state;
  RecordingSink sink;
  auto o = testing::quick_options();
  // The five nudges take a tenth of the time before the deadline, so a
  // loaded machine still sends them all well before it.
  o.login.timeout = std::chrono::milliseconds(2500);
  o.login.nudge_interval = std::chrono::milliseconds(50);
  // The start time is taken so the test can show that the failure does not come before the full
  // login timeout.
  auto start = Clock::now();
  auto r = connect(state, testing::serial_request(sw), sink.sink(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kNoPrompt);
  // Having run out of nudges, connect still waits out the whole deadline instead of giving up
  // early.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2500));
  ASSERT_TRUE(sink.wait_closed());
  // The port's writer may still be on its way out after the close; once the
  // port is let go nothing more of the session can reach the line, and the
  // fake has logged all of it when it logs a marker written after that.
  ASSERT_TRUE(testing::eventually([&] { return !transport::serial_port_held(sw.path()); }));
  ASSERT_TRUE(sw.mark_received("<mark>"));
  // Exactly five CRs, matching max_nudges, with nothing after the fifth until the marker.
  EXPECT_EQ(sw.received_bytes(), "\r\r\r\r\r<mark>");
  ASSERT_TRUE(testing::pumps_ended());
  EXPECT_EQ(sink.closed(), 1);
}

// Log lines keep arriving, but no prompt ever comes.
TEST(LoginDeadline, PeriodicLogLinesWithoutPrompt) {
  // The fake keeps printing log lines, so the console is never silent, yet none of them is a
  // prompt.
  FakeSwitch sw({"--silent", "--log-lines-every", "0.05"});
  AppState state;
  RecordingSink sink;
  auto o = testing::quick_options();
  o.login.timeout = std::chrono::milliseconds(1500);
  auto r = connect(state, testing::serial_request(sw), sink.sink(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kNoPrompt);
  // Output that arrived during a failed login still reached the sink.
  EXPECT_NE(sink.data().find("%LINK-I-Up"), std::string::npos);
}

// The switch hangs up before it ever shows a prompt: the login ends then with
// "Not connected", not at its deadline with the no-prompt text. No nudge is
// due before the deadline, so no failed send can end it either.
TEST(LoginDeadline, SwitchHangsUpDuringLogin) {
  // The hang-up at 0.5 s comes long before the 15 s deadline, so a timed-out login would take far
  // longer than this test does.
  FakeSwitch sw({"--silent", "--hangup-after", "0.5"});
  AppState state;
  RecordingSink sink;
  auto o = testing::quick_options();
  o.login.timeout = std::chrono::seconds(15);
  o.login.nudge_interval = std::chrono::seconds(30);
  auto r = connect(state, testing::serial_request(sw), sink.sink(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not connected");
  EXPECT_TRUE(sink.wait_closed());
  // A login that fails this way leaves no session in AppState.
  EXPECT_FALSE(state.current_session());
}

// Pins the defaults that FirstNudgeAtRealTiming depends on: a 300 ms quiet wait plus a 2 s nudge
// interval gives the 2.3 s before the first nudge.
TEST(LoginTimingDefaults, AsTheSwitchNeedsThem) {
  LoginTiming t;
  EXPECT_EQ(t.timeout, std::chrono::seconds(25));
  EXPECT_EQ(t.quiet, std::chrono::milliseconds(300));
  EXPECT_EQ(t.nudge_interval, std::chrono::seconds(2));
  EXPECT_EQ(t.max_nudges, 5);
  EXPECT_EQ(t.pre_command_timeout, std::chrono::seconds(60));
}

// The real timing once: the first nudge comes 2.3 s after opening (quiet
// wait, then nudge wait), and never sooner. Later only by the machine's load;
// the values themselves are pinned above.
TEST(LoginDeadline, FirstNudgeAtRealTiming) {
  FakeSwitch sw({"--quiet-start"});
  AppState state;
  RecordingSink sink;
  double opened = testing::steady_seconds();
  // No options are passed, so the default LoginTiming applies.
  auto r = connect(state, testing::serial_request(sw), sink.sink());
  ASSERT_TRUE(r) << r.error();
  auto got = sw.received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().bytes, "\r");
  // The bound is 2.2, a tenth of a second below the 2.3 s sum, leaving slack between the two
  // clocks' readings.
  EXPECT_GE(got.front().time - opened, 2.2);
  disconnect(state);
}

// A second connect must close the first session's sink and leave the new one open. Input then goes
// only to the new switch. After disconnect, send_input fails, and a second disconnect closes
// nothing more.
TEST(Connect, ReplacesThePreviousSessionAndDisconnects) {
  FakeSwitch a({}), b({"--hostname", "other"});
  AppState state;
  RecordingSink sink_a, sink_b;
  ASSERT_TRUE(connect(state, testing::serial_request(a), sink_a.sink(), testing::quick_options()));
  auto r = connect(state, testing::serial_request(b), sink_b.sink(), testing::quick_options());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->prompt, "other#");
  EXPECT_TRUE(sink_a.wait_closed());
  EXPECT_EQ(sink_b.closed(), 0);
  ASSERT_TRUE(send_input(state, "show clock\r"));
  EXPECT_TRUE(b.logged("show clock\r")) << b.received_bytes();
  disconnect(state);
  EXPECT_TRUE(sink_b.wait_closed());
  EXPECT_EQ(send_input(state, "x").error(), "Not connected to a switch.");
  // Disconnect with no session is allowed. The close counts checked below stay at one each.
  disconnect(state);
  ASSERT_TRUE(testing::pumps_ended());
  EXPECT_EQ(sink_a.closed(), 1);
  EXPECT_EQ(sink_b.closed(), 1);
}

// The open fails before any session exists. The error carries the system's message for the missing
// path, and the sink is never closed because nothing was opened.
TEST(Connect, TransportFailureLeavesNothing) {
  AppState state;
  RecordingSink sink;
  ConnectRequest req;
  req.transport.port = "/nonexistent/tty";
  req.transport.baud = 9600;
  auto r = connect(state, req, sink.sink());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Could not open /nonexistent/tty: No such file or directory");
  EXPECT_EQ(sink.closed(), 0);
}

// A loopback listener that only notes who knocked.
class Listener {
 public:
  // sin_port is left zero by value-initialisation, so the system picks a free loopback port, and
  // getsockname reads it back. If any step fails, port_ stays 0, which the test checks for.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  // Takes the knock, so that the next look sees only a new one.
  bool knocked() const {
    // Waits up to 200 ms for a pending connection. It returns false on time-out or poll error, and
    // otherwise accepts and closes that connection at once so the queue is empty for the next
    // call.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) return false;
    ::close(::accept(fd_, nullptr, nullptr));
    return true;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The system would take each of these names only up to the NUL: another
// host, another device; SSH would send a password cut there. The request is
// refused before anything is closed or opened, so the session that was there
// stays, and the message shows each NUL as "\0".
TEST(Connect, NulsInNamesAndPasswordsAreRefusedAndTheSessionStays) {
  using transport::TransportKind;
  FakeSwitch current({}), other({"--hostname", "other"});
  AppState state;
  RecordingSink sink;
  ASSERT_TRUE(connect(state, testing::serial_request(current), sink.sink(), testing::quick_options()));
  Listener peer;
  ASSERT_NE(peer.port(), 0);
  int opened = 0;
  ConnectOptions options = testing::quick_options();
  // The hook only counts calls before delegating, so a nonzero count means a request got past the
  // NUL check and reached the transport.
  options.open = [&](const transport::TransportParams& t, const std::string& user,
                     const std::string& password) {
    ++opened;
    return transport::open_transport(t, user, password);
  };
  // Built as a one-character string, because a "\0" literal joined as a C string would contribute
  // nothing.
  const std::string nul(1, '\0');
  const std::string port = std::to_string(peer.port());
  const std::string serial = "Could not log in on " + other.path() + ": the ";
  const std::string telnet = "Could not connect to 127.0.0.1:" + port + ": the ";
  const std::string ssh = "SSH connection to 127.0.0.1:" + port + " failed: the ";
  // Each lambda poisons exactly one field of the request. The port name's NUL shows in the message
  // as "\\0x" after the path.
  auto port_name = [&](ConnectRequest& r) { r.transport.port += nul + "x"; };
  auto host = [&](ConnectRequest& r) { r.transport.host += nul + ".evil"; };
  auto user = [&](ConnectRequest& r) { r.user = "admin" + nul + "root"; };
  auto password = [&](ConnectRequest& r) { r.password = "abc" + nul + "def"; };
  auto enable = [&](ConnectRequest& r) { r.enable_password = "en" + nul; };
  struct Case {
    const char* what;
    TransportKind kind;
    std::function<void(ConnectRequest&)> change;
    std::string error;
  };
  // Expected messages differ by transport. The serial ones name the device, telnet and SSH name
  // host:port, and the host's NUL appears in the middle of the host text.
  const Case cases[] = {
      {"serial port", TransportKind::serial, port_name,
       "Could not open " + other.path() + "\\0x: the port name contains a NUL character"},
      {"serial user", TransportKind::serial, user, serial + "user name contains a NUL character"},
      {"serial password", TransportKind::serial, password,
       serial + "password contains a NUL character"},
      {"serial enable password", TransportKind::serial, enable,
       serial + "enable password contains a NUL character"},
      {"telnet host", TransportKind::telnet, host,
       "Could not connect to 127.0.0.1\\0.evil:" + port +
           ": the host name contains a NUL character"},
      {"telnet user", TransportKind::telnet, user, telnet + "user name contains a NUL character"},
      {"telnet password", TransportKind::telnet, password,
       telnet + "password contains a NUL character"},
      {"telnet enable password", TransportKind::telnet, enable,
       telnet + "enable password contains a NUL character"},
      {"ssh host", TransportKind::ssh, host,
       "SSH connection to 127.0.0.1\\0.evil:" + port +
           " failed: the host name contains a NUL character"},
      {"ssh user", TransportKind::ssh, user, ssh + "user name contains a NUL character"},
      {"ssh password", TransportKind::ssh, password, ssh + "password contains a NUL character"},
      {"ssh enable password", TransportKind::ssh, enable,
       ssh + "enable password contains a NUL character"},
  };
  for (const auto& c : cases) {
    // Every case starts from a valid serial request for `other`. Kind, host and tcp_port are then
    // set so the same request also serves telnet and SSH, and only the one changed field is bad.
    ConnectRequest req = testing::serial_request(other);
    req.transport.kind = c.kind;
    req.transport.host = "127.0.0.1";
    req.transport.tcp_port = peer.port();
    c.change(req);
    RecordingSink other_sink;
    opened = 0;
    auto r = connect(state, req, other_sink.sink(), options);
    // Success is mapped to "connected", so a request that was wrongly accepted fails with a
    // readable mismatch.
    EXPECT_EQ(r ? std::string("connected") : r.error(), c.error) << c.what;
    EXPECT_EQ(opened, 0) << c.what;
    // No TCP connection reached the listener within its 200 ms wait.
    EXPECT_FALSE(peer.knocked()) << c.what;
  }
  // Across all twelve cases the second serial fake received no byte at all.
  EXPECT_EQ(other.received_bytes(), "");
  EXPECT_EQ(sink.closed(), 0);
  // The first session survived every refused request and still accepts input.
  ASSERT_TRUE(send_input(state, "show clock\r"));
  disconnect(state);
  EXPECT_TRUE(sink.wait_closed());
}

// read_connect_request accepts either an object with named fields or an array of [transport array,
// dialect, user, password, optional enable password]. The rows show that unknown keys such as
// "extra" are ignored, kind is case-sensitive, the port must fit 16 bits, baud must not be
// negative, user must be a non-null string, and the transport array needs exactly three elements.
TEST(ConnectRequestReader, Table) {
  struct Case {
    std::string json;
    std::string error;  // empty: reads
  };
  const std::vector<Case> cases = {
      {R"({"transport":{"kind":"serial","port":"/dev/ttyUSB0","baud":115200},"dialect":"cisco-cbs","user":"u","password":"p"})",
       ""},
      {R"({"transport":{"port":23,"host":"10.0.0.1","kind":"telnet"},"dialect":"aruba-aos-s","user":"u","password":"p","enablePassword":"e","extra":1})",
       ""},
      {R"([["ssh","h",22],"cisco-cbs","u","p"])", ""},
      {R"([["ssh","h",22],"cisco-cbs","u","p","e"])", ""},
      {R"({"transport":{"kind":"SSH","host":"h","port":22},"dialect":"cisco-cbs","user":"u","password":"p"})",
       "unknown variant `SSH`, expected one of `serial`, `ssh`, `telnet`"},
      {R"({"transport":{"kind":"telnet","host":"h","port":70000},"dialect":"cisco-cbs","user":"u","password":"p"})",
       "invalid value: integer `70000`, expected u16"},
      {R"({"transport":{"kind":"serial","port":"/dev/x","baud":-1},"dialect":"cisco-cbs","user":"u","password":"p"})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"transport":{"kind":"serial","port":"/dev/x"},"dialect":"cisco-cbs","user":"u","password":"p"})",
       "missing field `baud`"},
      {R"({"transport":{"host":"h","port":22},"dialect":"cisco-cbs","user":"u","password":"p"})",
       "missing field `kind`"},
      {R"({"transport":{"kind":"ssh","host":"h","port":22},"dialect":"cisco-cbs","password":"p"})",
       "missing field `user`"},
      {R"({"transport":{"kind":"ssh","host":"h","port":22},"dialect":"cisco-cbs","user":null,"password":"p"})",
       "invalid type: null, expected a string"},
      {R"([["ssh","h"],"cisco-cbs","u","p"])", "invalid length 1, expected struct NetworkParams with 2 elements"},
      {R"([["ssh","h",22,1],"cisco-cbs","u","p"])", "invalid length 3, expected fewer elements in array"},
      {R"("serial")", "invalid type: string \"serial\", expected struct ConnectRequest"},
  };
  for (const auto& c : cases) {
    auto r = read_connect_request(json::Json::parse(c.json));
    if (c.error.empty())
      EXPECT_TRUE(r) << c.json << ": " << r.error();
    else
      EXPECT_EQ(r ? std::string("read") : r.error(), c.error) << c.json;
  }
  // In the four-element form the enable password defaults to empty, and the transport array's
  // third element becomes tcp_port.
  auto four = read_connect_request(json::Json::parse(R"([["ssh","h",22],"cisco-cbs","u","p"])"));
  ASSERT_TRUE(four);
  EXPECT_EQ(four->enable_password, "");
  EXPECT_EQ(four->transport.kind, transport::TransportKind::ssh);
  EXPECT_EQ(four->transport.tcp_port, 22);
}

}  // namespace
}  // namespace tv::session
