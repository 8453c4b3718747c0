/*
 * Opens the medium a TransportParams names by passing its fields to the serial, telnet or SSH
 * opener; only SSH gets the user and password.
 */
#include "transport/transport.hpp"

#include "transport/serial.hpp"
#include "transport/ssh.hpp"
#include "transport/telnet.hpp"

namespace tv::transport {

Result<Transport> open_transport(const TransportParams& params, const std::string& user,
                                 const std::string& password) {
  switch (params.kind) {
    case TransportKind::serial:
      return open_serial(params.port, params.baud);
    case TransportKind::telnet:
      return open_telnet(params.host, params.tcp_port);
    case TransportKind::ssh:
      return open_ssh(params.host, params.tcp_port, user, password);
  }
  // Reached only for a kind outside the three enumerators, since each case returns.
  return err("Unknown transport.");
}

}  // namespace tv::transport
