#pragma once
// Line settings through termios2, whose definitions cannot share a source
// file with <termios.h>.

#include <cstdint>

namespace tv::transport {

// Raw 8N1 at `baud` (any rate), receiver on, modem lines ignored, no flow
// control. Returns 0 or an errno value.
int configure_serial_line(int fd, std::uint32_t baud);

// Waits until everything written has been sent. Returns 0 or an errno value.
int drain_serial_line(int fd);

}  // namespace tv::transport
