/*
 * Reads a connect request from JSON, logs in on a switch console and keeps the resulting session.
 * connect first rejects NUL bytes, then closes the current session and opens the transport through
 * options.open. It starts the pump on a new SessionShared and runs login while holding the
 * session's io_lock. It then sends the dialect's pager-off commands and only after that stores the
 * session in AppState. login loops: it waits for quiet, copies and strips the buffer, sorts the
 * last line into a kind, answers it, and nudges with CR when nothing arrives.
 */
#include "session/connect.hpp"

#include <algorithm>
#include <array>

#include "drivers/command_set.hpp"
#include "json/amounts.hpp"
#include "drivers/text.hpp"
#include "json/utf8.hpp"
#include "session/runner.hpp"

namespace tv::session {

namespace {

// read_kind returns an index into this array, and read_kind_fields casts that index straight to
// TransportKind, so the order here must follow the enum's order.
constexpr std::array<std::string_view, 3> kKinds = {"serial", "ssh", "telnet"};
// These markers are searched for anywhere in the whole stripped login text, in any case, and any
// one of them ends the login as rejected.
constexpr std::array<std::string_view, 3> kFailureMarkers = {
    "authentication failed", "login failed", "login incorrect"};
// A user prompt counts only at the end of the lowered, right-trimmed last line, so "Username:"
// matches but "username: admin" typed back does not.
constexpr std::array<std::string_view, 3> kUserPrompts = {"user name:", "username:", "login:"};
constexpr std::array<std::string_view, 2> kContinueMarkers = {"press any key", "press enter"};

// `v` is either the whole tagged object or, for the array form, the elements after the tag. Serial
// reads port and baud; ssh and telnet both read host, and their "port" goes into tcp_port.
Result<transport::TransportParams> read_kind_fields(const json::Json& v, std::size_t kind) {
  transport::TransportParams p;
  p.kind = static_cast<transport::TransportKind>(kind);
  if (p.kind == transport::TransportKind::serial) {
    const json::Field fields[] = {json::field("port", p.port, json::Presence::required),
                                  json::field("baud", p.baud, json::Presence::required)};
    TV_TRY(json::read_record(v, "SerialParams", fields));
  } else {
    const json::Field fields[] = {json::field("host", p.host, json::Presence::required),
                                  json::field("port", p.tcp_port, json::Presence::required)};
    TV_TRY(json::read_record(v, "NetworkParams", fields));
  }
  return p;
}

// Returns the position in kKinds. A non-string value or an unknown name fails, and the error lists
// every accepted name.
Result<std::size_t> read_kind(const json::Json& v) {
  if (!v.is_string()) return json::invalid_type(v, "variant identifier");
  const auto& name = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (kKinds[i] == name) return i;
  return json::unknown_variant(name, json::one_of(kKinds));
}

// Before anything is closed or opened, so that a refused request loses
// nothing. A name or password is cut at its first NUL where it reaches a C
// string (another host, another device, a shorter password), and no switch
// login can take one.
Result<void> refuse_nul_in_request(const ConnectRequest& req) {
  const auto& t = req.transport;
  std::string where;
  switch (t.kind) {
    case transport::TransportKind::serial: where = "Could not open " + nul_shown(t.port); break;
    case transport::TransportKind::ssh:
      where =
          "SSH connection to " + nul_shown(t.host) + ":" + std::to_string(t.tcp_port) + " failed";
      break;
    case transport::TransportKind::telnet:
      where = "Could not connect to " + nul_shown(t.host) + ":" + std::to_string(t.tcp_port);
      break;
  }
  auto check = [&](std::string_view text, std::string_view what) -> Result<void> {
    auto r = refuse_nul(text, what);
    if (!r) return err(where + ": " + r.error());
    return {};
  };
  if (t.kind == transport::TransportKind::serial) {
    TV_TRY(check(t.port, "port name"));
    // Nothing is wrong with the port: the login is what these cannot do.
    where = "Could not log in on " + t.port;
  } else {
    TV_TRY(check(t.host, "host name"));
  }
  TV_TRY(check(req.user, "user name"));
  TV_TRY(check(req.password, "password"));
  return check(req.enable_password, "enable password");
}

bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Whether `text` holds `lower` (lower case) in any case, without a lowered
// copy of the whole login output.
bool contains_any_case(std::string_view text, std::string_view lower) {
  // Only ASCII A–Z is folded, so `lower` must already be lower case; "Login Failed" then matches
  // "login failed".
  auto same = [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  };
  return std::search(text.begin(), text.end(), lower.begin(), lower.end(), same) != text.end();
}

}  // namespace

// Takes either {"kind":"ssh","host":…,"port":…} or ["ssh", …]. In the array form the elements
// after the tag are copied into a new array for the field reader.
Result<transport::TransportParams> read_transport_params(const json::Json& v) {
  if (v.is_object()) {
    auto it = v.find("kind");
    if (it == v.end()) return json::missing_field("kind");
    auto kind = read_kind(*it);
    if (!kind) return std::move(kind).take_error();
    return read_kind_fields(v, *kind);
  }
  if (v.is_array()) {
    // An empty array has no tag to read.
    if (v.empty()) return json::invalid_length(0, "tagged enum TransportParams");
    auto kind = read_kind(v[0]);
    if (!kind) return std::move(kind).take_error();
    json::Json rest = json::Json::array();
    for (std::size_t i = 1; i < v.size(); ++i) rest.push_back(v[i]);
    return read_kind_fields(rest, *kind);
  }
  return json::invalid_type(v, "internally tagged enum TransportParams");
}

Result<ConnectRequest> read_connect_request(const json::Json& v) {
  ConnectRequest r;
  std::optional<transport::TransportParams> transport;
  std::optional<config::Dialect> dialect;
  const json::Field fields[] = {
      {"transport", true,
       [&](const json::Json& x) -> Result<void> {
         auto p = read_transport_params(x);
         if (!p) return std::move(p).take_error();
         transport = std::move(p).value();
         return {};
       }},
      {"dialect", true,
       [&](const json::Json& x) -> Result<void> {
         auto d = config::parse_dialect(x);
         if (!d) return std::move(d).take_error();
         dialect = *d;
         return {};
       }},
      json::field("user", r.user, json::Presence::required),
      json::field("password", r.password, json::Presence::required),
      json::field("enablePassword", r.enable_password),
  };
  TV_TRY(json::read_record(v, "ConnectRequest", fields));
  r.transport = std::move(*transport);
  r.dialect = *dialect;
  return r;
}

std::string login_overflow_message(std::size_t limit) {
  return "The switch sent more than " + amount_text(limit) +
         " during the login without stopping at a login prompt.";
}

Result<void> login(Session& s, const ConnectRequest& req, const LoginTiming& timing) {
  // Every return below ends the capture through fail or take_capture.
  begin_capture(s);
  const auto deadline = Clock::now() + timing.timeout;
  int nudges = 0;
  bool enable_sent = false, enable_password_expected = false, password_sent = false;
  auto fail = [&](std::string_view message) -> Result<void> {
    take_capture(s);
    return err(std::string(message));
  };
  // Forgets what was examined (and only that: a chunk that arrived since
  // stays), then sends.
  auto answer = [&](std::size_t examined, const std::string& bytes) -> Result<void> {
    {
      std::lock_guard lock(s.shared->mu);
      // Only the prefix that was examined is erased; a chunk that arrived after the copy was taken
      // is kept for the next look.
      s.shared->buffer.erase(0, examined);
    }
    return send_bytes(s, bytes);
  };

  for (;;) {
    // Wait until the switch has been quiet for a moment. A switch that never
    // stops fills the capture first: nothing more will be examined then.
    for (;;) {
      if (capture_overflowed(s)) break;
      // Each chunk restarts a window of `quiet` length, capped at the deadline. With the defaults,
      // output must pause 300 ms before it is examined, and the pause is never awaited past 25 s.
      auto until = std::min(deadline, Clock::now() + timing.quiet);
      if (!wait_output(s, until)) break;
      if (Clock::now() >= deadline) break;
    }

    // Read before the look, so that an ended output is seen only with all of
    // its text already in it.
    const bool ended = output_ended(s);
    if (capture_overflowed(s)) return fail(login_overflow_message(s.shared->capture_limit));
    // One escape-free copy of what has come, at most the capture limit; the
    // pump waits the moment this takes.
    std::size_t examined = 0;
    std::string text;
    {
      std::lock_guard lock(s.shared->mu);
      // This is the raw buffer's size, not the stripped size, because answer erases from the raw
      // buffer.
      examined = s.shared->buffer.size();
      text = drivers::strip_ansi(s.shared->buffer);
    }
    auto nl = text.rfind('\n');
    std::string_view last = nl == std::string::npos ? std::string_view(text)
                                                    : std::string_view(text).substr(nl + 1);
    // Trailing white space is trimmed so that "Password: " still ends with "password:".
    std::string last_lower = drivers::ascii_lower(utf8::trim_end(last));

    Result<void> sent;
    bool failed_marker = false;
    for (auto m : kFailureMarkers) failed_marker = failed_marker || contains_any_case(text, m);
    bool user_prompt = false;
    for (auto m : kUserPrompts) user_prompt = user_prompt || ends_with(last_lower, m);
    bool continue_prompt = false;
    for (auto m : kContinueMarkers)
      continue_prompt = continue_prompt || last_lower.find(m) != std::string::npos;

    // Failure markers are checked before any prompt, so a rejection followed by a fresh login
    // prompt fails instead of resending the user name.
    if (failed_marker) {
      return fail(kLoginRejected);
    } else if (user_prompt) {
      // A user prompt that comes after a password was sent means the credentials were refused.
      if (password_sent) return fail(kLoginRejected);
      sent = answer(examined, req.user + "\r");
    } else if (ends_with(last_lower, "password:")) {
      // After "enable" the password prompt gets enable_password, or the login password when that
      // is empty. The flag is never cleared afterwards.
      const std::string& pw = enable_password_expected && !req.enable_password.empty()
                                  ? req.enable_password
                                  : req.password;
      sent = answer(examined, pw + "\r");
      password_sent = true;
    } else if (continue_prompt) {
      sent = answer(examined, "\r");
    } else if (drivers::is_prompt_line(last_lower)) {
      std::string prompt(utf8::trim(last));
      // A ">" prompt triggers "enable" exactly once. Whatever prompt follows is accepted, so "sw>"
      // becomes "sw#" after enable, or stays "sw>" if enable was refused.
      if (ends_with(prompt, ">") && !enable_sent) {
        enable_sent = true;
        enable_password_expected = true;
        sent = answer(examined, "enable\r");
      } else {
        s.set_prompt(std::move(prompt));
        take_capture(s);
        return {};
      }
    }
    if (!sent) return fail(sent.error());
    // The switch or the network has ended the connection: nothing more can
    // arrive, so the login fails now rather than at its deadline.
    if (ended) return fail(kNotConnected);

    // After each pass the loop waits up to nudge_interval. If nothing arrives it sends a bare CR,
    // at most max_nudges times (five by default), to make a silent console print something.
    auto until = std::min(deadline, Clock::now() + timing.nudge_interval);
    bool woke = wait_output(s, until);
    // The deadline is checked after the wait, so a wait that ends at the deadline reports that no
    // login prompt came.
    if (Clock::now() >= deadline) return fail(kNoLoginPrompt);
    if (!woke && nudges < timing.max_nudges) {
      ++nudges;
      if (auto r = send_bytes(s, "\r"); !r) return fail(r.error());
    }
  }
}

Result<ConnectResult> connect(AppState& state, const ConnectRequest& req, OutputSink sink,
                              const ConnectOptions& options) {
  TV_TRY(refuse_nul_in_request(req));
  // The old session is closed before the new transport is opened. A refused NUL check returns
  // earlier and leaves it untouched.
  state.close_current();
  auto opened = options.open(req.transport, req.user, req.password);
  if (!opened) return std::move(opened).take_error();
  transport::Transport t = std::move(opened).value();

  auto shared = std::make_shared<SessionShared>(options.capture_limit);
  // The pump starts before login so that login's waits see output arriving in `shared`.
  start_pump(std::move(t.output), shared, std::move(sink));
  auto session =
      std::make_shared<Session>(std::move(t.writer), shared, std::move(t.close), req.dialect,
                                options.runner);
  {
    // login requires the caller to hold io_lock, so it is taken here for the whole exchange.
    std::lock_guard exchange(session->io_lock);
    if (auto r = login(*session, req, options.login); !r) {
      close_session(*session);
      return std::move(r).take_error();
    }
  }
  // These commands run after the lock is released. Any one of them failing closes the session, and
  // it is never stored.
  for (auto command : drivers::dialect_commands(req.dialect).pager_off_commands) {
    auto r = run_command(*session, command, options.login.pre_command_timeout, false);
    if (!r) {
      close_session(*session);
      return std::move(r).take_error();
    }
  }
  // The prompt is read before the session is moved into the state.
  ConnectResult result{session->prompt(), config::parsers_verified(req.dialect)};
  state.store(std::move(session));
  return result;
}

void disconnect(AppState& state) { state.close_current(); }

Result<void> send_input(AppState& state, std::string_view data) {
  // Fails when there is no current session; otherwise the bytes go to that session unchanged.
  auto s = state.current_session();
  if (!s) return std::move(s).take_error();
  return send_bytes(**s, data);
}

}  // namespace tv::session
