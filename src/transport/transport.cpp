#include "transport/transport.hpp"

#include "transport/serial.hpp"

namespace tv::transport {

// The network media; each lives in its own source file.
Result<Transport> open_telnet(const std::string& host, std::uint16_t port);
Result<Transport> open_ssh(const std::string& host, std::uint16_t port, const std::string& user,
                           const std::string& password);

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
  return err("Unknown transport.");
}

}  // namespace tv::transport
