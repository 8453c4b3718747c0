#include <cstdint>
#include <string>

#include "transport/transport.hpp"

namespace tv::transport {

// Stand-ins until the telnet and SSH transports are built.
Result<Transport> open_telnet(const std::string&, std::uint16_t) {
  return err("Telnet is not available in this build.");
}
Result<Transport> open_ssh(const std::string&, std::uint16_t, const std::string&,
                           const std::string&) {
  return err("SSH is not available in this build.");
}

}  // namespace tv::transport
