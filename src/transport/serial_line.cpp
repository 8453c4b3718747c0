/*
 * Puts a tty into raw 8N1 at any baud rate through termios2 ioctls, and waits for queued output to
 * leave the line; both functions return 0 on success or an errno value.
 */
#include "transport/serial_line.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace tv::transport {

int configure_serial_line(int fd, std::uint32_t baud) {
  if (baud == 0) return EINVAL;  // speed 0 would hang the line up
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Clearing CBAUD and its input copy shifted by IBSHIFT, then setting BOTHER in both, makes the
  // kernel use c_ispeed and c_ospeed as literal rates.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  // With VMIN 1 and VTIME 0, a read blocks until at least one byte has arrived.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

int drain_serial_line(int fd) {
  for (;;) {
    // A nonzero argument to TCSBRK waits for output to drain and sends no break; an interrupted
    // wait is retried.
    if (ioctl(fd, TCSBRK, 1) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace tv::transport
