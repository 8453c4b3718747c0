#include "lib/text_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json/utf8.hpp"

namespace tv::lib {

Result<void> save_text_file(const std::string& path, const std::string& contents) {
  auto fail = [&](int e) { return err("Could not save " + path + ": " + os_error_text(e)); };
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
