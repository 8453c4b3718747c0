#include "lib/text_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json/utf8.hpp"

namespace tv::lib {

namespace {

// The system would take such a path only up to its first NUL: a file of
// another name.
constexpr const char* kNulInPath = "the path contains a NUL character";

bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

Result<void> save_text_file(const std::string& path, const std::string& contents) {
  auto fail = [&](int e) { return err("Could not save " + path + ": " + os_error_text(e)); };
  if (holds_nul(path)) return err("Could not save " + path + ": " + kNulInPath);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(e);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  return {};
}

Result<std::string> read_text_file(const std::string& path) {
  auto fail = [&](const std::string& why) { return err("Could not read " + path + ": " + why); };
  if (holds_nul(path)) return fail(kNulInPath);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(os_error_text(e));
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!utf8::valid(data)) return fail("stream did not contain valid UTF-8");
  return data;
}

}  // namespace tv::lib
