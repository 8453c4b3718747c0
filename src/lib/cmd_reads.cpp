/*
 * Exposes read-only switch queries and a subnet scan as page commands. Each switch read goes
 * through with_port, which fetches the current session, wraps it in a SessionPort, runs one driver
 * read on it and converts the result with drivers::to_json. The subnet scan needs no session, only
 * a CIDR string.
 */
#include "drivers/reads.hpp"
#include "lib/commands.hpp"
#include "netscan/scan.hpp"
#include "session/session.hpp"
#include "session/session_port.hpp"

namespace tv::lib {

namespace {

// The current session as a CLI port, or "Not connected to a switch.".
Result<session::SessionPort> current_port(Services& services) {
  if (!services.state) return err(std::string(session::kNotConnectedToSwitch));
  auto s = services.state->current_session();
  if (!s) return std::move(s).take_error();
  // The session handle is moved into the port; the Result that held it is not used again.
  return session::SessionPort(std::move(*s));
}

// Read is any callable that takes a drivers::CliPort&, which the SessionPort is passed as, and
// returns a Result whose value drivers::to_json accepts.
template <class Read>
Result<json::OJson> with_port(Services& services, Read read) {
  auto port = current_port(services);
  if (!port) return std::move(port).take_error();
  // The port lives in this frame, so it stays valid for the whole read and goes away when the
  // command returns.
  auto r = read(*port);
  if (!r) return std::move(r).take_error();
  return drivers::to_json(*r);
}

}  // namespace

Result<json::OJson> cmd_read_mac_table(const json::Json&, Services& services) {
  return with_port(services, [](drivers::CliPort& p) { return drivers::read_mac_table(p); });
}

Result<json::OJson> cmd_read_arp(const json::Json&, Services& services) {
  return with_port(services, [](drivers::CliPort& p) { return drivers::read_arp(p); });
}

Result<json::OJson> cmd_read_multicast(const json::Json&, Services& services) {
  return with_port(services, [](drivers::CliPort& p) { return drivers::read_multicast(p); });
}

Result<json::OJson> cmd_read_querier(const json::Json&, Services& services) {
  return with_port(services, [](drivers::CliPort& p) { return drivers::read_querier(p); });
}

Result<json::OJson> cmd_read_port_config(const json::Json&, Services& services) {
  return with_port(services, [](drivers::CliPort& p) { return drivers::read_port_config(p); });
}

Result<json::OJson> cmd_scan_subnet(const json::Json& args, Services&) {
  auto cidr = arg<std::string>(args, "scan_subnet", "cidr");
  if (!cidr) return std::move(cidr).take_error();
  // No session is involved, so this command works while disconnected.
  auto found = netscan::scan_subnet(*cidr);
  if (!found) return std::move(found).take_error();
  return drivers::to_json(*found);
}

}  // namespace tv::lib
