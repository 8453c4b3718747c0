/*
 * Page commands that open and close the switch session, forward terminal input to it, and run show
 * commands on it. All of them except disconnect need an AppState and answer with the not-connected
 * text when there is none. Session output reaches the page as events through event_sink: each text
 * chunk is sent as terminal-data, and an empty optional, which marks the end, is sent as
 * session-closed.
 */
#include <memory>

#include "drivers/command_set.hpp"
#include "lib/commands.hpp"
#include "session/connect.hpp"
#include "session/runner.hpp"
#include "session/session.hpp"
#include "transport/ssh.hpp"

namespace tv::lib {

namespace {

// Turns a missing AppState into the standard not-connected error, so each command needs only one
// check.
Result<session::AppState*> state_of(Services& services) {
  if (!services.state) return err(std::string(session::kNotConnectedToSwitch));
  return services.state;
}

session::OutputSink event_sink(AppHandle& handle) {
  // The sink captures the handle by reference and relies on Services' rule that the handle
  // outlives every call.
  return [&handle](const std::optional<std::string>& text) {
    try {
      if (text)
        handle.emit("terminal-data", json::OJson(*text));
      else
        handle.emit("session-closed", nullptr);
    } catch (...) {
      // A failed emit must not stop the pump.
    }
  };
}

}  // namespace

Result<json::OJson> cmd_connect(const json::Json& args, Services& services) {
  auto req = arg<session::ConnectRequest>(args, "connect", "req");
  if (!req) return std::move(req).take_error();
  auto state = state_of(services);
  if (!state) return std::move(state).take_error();
  // The switches' SSH host keys are kept in the application's data folder.
  transport::set_ssh_data_dir(services.handle.data_dir());
  // The page gets back only the prompt and the parsersVerified flag. The sink goes with the
  // connection for the output that follows.
  auto r = session::connect(**state, *req, event_sink(services.handle));
  if (!r) return std::move(r).take_error();
  json::OJson out;
  out["prompt"] = r->prompt;
  out["parsersVerified"] = r->parsers_verified;
  return out;
}

Result<json::OJson> cmd_disconnect(const json::Json&, Services& services) {
  // Disconnecting without an AppState is not an error: the answer is null either way.
  if (services.state) session::disconnect(*services.state);
  return json::OJson(nullptr);
}

Result<json::OJson> cmd_send_input(const json::Json& args, Services& services) {
  auto data = arg<std::string>(args, "send_input", "data");
  if (!data) return std::move(data).take_error();
  auto state = state_of(services);
  if (!state) return std::move(state).take_error();
  if (auto r = session::send_input(**state, *data); !r) return std::move(r).take_error();
  return json::OJson(nullptr);
}

Result<json::OJson> cmd_read_running_config(const json::Json&, Services& services) {
  auto state = state_of(services);
  if (!state) return std::move(state).take_error();
  auto s = (*state)->current_session();
  if (!s) return std::move(s).take_error();
  // The command text is taken from the dialect recorded on the session, so the same call serves
  // every dialect.
  const auto& commands = drivers::dialect_commands((*s)->dialect);
  auto out = session::run_command(**s, commands.running_config, drivers::running_config_timeout,
                                  false);
  // The raw command output goes back unparsed, as one JSON string.
  if (!out) return std::move(out).take_error();
  return json::OJson(std::move(out).value());
}

Result<json::OJson> cmd_read_ports(const json::Json&, Services& services) {
  auto state = state_of(services);
  if (!state) return std::move(state).take_error();
  auto s = (*state)->current_session();
  if (!s) return std::move(s).take_error();
  const auto& commands = drivers::dialect_commands((*s)->dialect);
  auto out = session::run_command(**s, commands.interfaces, drivers::show_timeout, false);
  if (!out) return std::move(out).take_error();
  json::OJson names = json::OJson::array();
  // Only the port names parsed from the interfaces listing are returned, in the parser's order.
  for (auto& n : drivers::parse_port_names(*out)) names.push_back(std::move(n));
  return names;
}

}  // namespace tv::lib
