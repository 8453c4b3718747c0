#pragma once
// Connecting: the connect request, the login on the switch console, paging
// off, and the session commands disconnect and send_input.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "config/dialect.hpp"
#include "json/reader.hpp"
#include "json/result.hpp"
#include "session/session.hpp"
#include "transport/transport.hpp"

namespace tv::session {

struct ConnectRequest {
  transport::TransportParams transport;
  config::Dialect dialect = config::Dialect::cisco_cbs;
  std::string user;
  std::string password;
  std::string enable_password;  // empty: the login password is used
};

Result<transport::TransportParams> read_transport_params(const json::Json& v);
Result<ConnectRequest> read_connect_request(const json::Json& v);

struct ConnectResult {
  std::string prompt;
  bool parsers_verified = false;
};

struct LoginTiming {
  milliseconds timeout{25000};
  milliseconds quiet{300};
  milliseconds nudge_interval{2000};
  int max_nudges = 5;
  milliseconds pre_command_timeout{60000};
};

inline constexpr std::string_view kLoginRejected = "The switch rejected the username or password.";
inline constexpr std::string_view kNoLoginPrompt =
    "No login prompt from the switch. Check the cable, the port, and the baud rate.";

using TransportOpener = std::function<Result<transport::Transport>(
    const transport::TransportParams&, const std::string&, const std::string&)>;

struct ConnectOptions {
  LoginTiming login;
  RunnerTiming runner;
  // The session's capture limit; only tests change it.
  std::size_t capture_limit = kCaptureLimit;
  TransportOpener open = transport::open_transport;
};

Result<ConnectResult> connect(AppState& state, const ConnectRequest& req, OutputSink sink,
                              const ConnectOptions& options = {});
void disconnect(AppState& state);
Result<void> send_input(AppState& state, std::string_view data);

// The error of a login whose capture went past `limit` bytes.
std::string login_overflow_message(std::size_t limit);

// The login sequence on a session whose capture is off and whose io_lock
// the caller holds; on success the session's prompt is set.
Result<void> login(Session& s, const ConnectRequest& req, const LoginTiming& timing);

}  // namespace tv::session

template <>
struct tv::json::Reader<tv::session::ConnectRequest> {
  static Result<tv::session::ConnectRequest> read(const Json& v) {
    return tv::session::read_connect_request(v);
  }
};
