#pragma once
// The serial console transport: a tty opened raw at 8N1 with any baud rate,
// no flow control, held exclusively (TIOCEXCL and flock) while in use, and
// served by a reader and a writer thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "json/result.hpp"
#include "transport/transport.hpp"

namespace tv::transport {

inline constexpr std::size_t transport_read_chunk = 4096;
inline constexpr std::chrono::milliseconds serial_read_timeout{50};

struct SerialOptions {
  // How long each wait of the reader and the writer lasts at most.
  std::chrono::milliseconds poll_interval = serial_read_timeout;
};

Result<Transport> open_serial(const std::string& path, std::uint32_t baud,
                              const SerialOptions& options = {});

// Whether one of our serial transports has the device at `path` open (by
// any path that names it).
bool serial_port_held(const std::string& path);

}  // namespace tv::transport
