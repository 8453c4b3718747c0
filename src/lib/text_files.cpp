#include "lib/text_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "json/utf8.hpp"

namespace tv::lib {

namespace {

// Both commands run on the main thread: what is not a plain file (a FIFO
// that waits for a writer, /dev/zero that never ends) would freeze the window.
std::string not_a_file(mode_t mode) {
  if (S_ISDIR(mode)) return os_error_text(EISDIR);
  if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

std::string too_large() {
  return "the file is larger than " + std::to_string(max_text_file_bytes >> 20) + " MiB";
}

// A file another program holds a lease on (Samba with kernel oplocks, an NFS
// server) answers the open that does not wait with EWOULDBLOCK, and that open
// has asked the holder to let go. The window waits a while for it, though
// not for as long as the kernel would. A file system may answer so for its
// own reasons too, so the refusal keeps the system's word and names the lease
// only as the likely cause.
constexpr auto lease_wait = std::chrono::seconds(5);
constexpr auto lease_retry_every = std::chrono::milliseconds(20);

// Opens without waiting (a FIFO swapped in after the path was checked cannot
// block the open) and checks what was opened; returns the descriptor, in
// blocking mode again, with what fstat said of it in `st`, or the reason.
// `was_regular`: the first look found a regular file, so a lease may hold it.
Result<int> open_regular(const std::string& path, int flags, struct stat& st, bool was_regular,
                         mode_t create_mode = 0) {
  const auto give_up = std::chrono::steady_clock::now() + lease_wait;
  int fd;
  while ((fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, create_mode)) < 0 &&
         errno == EWOULDBLOCK && was_regular) {
    if (std::chrono::steady_clock::now() >= give_up)
      return err(os_error_text(EWOULDBLOCK) +
                 "; most likely another program holds the file and did not let go of it");
    std::this_thread::sleep_for(lease_retry_every);
  }
  if (fd < 0) return err(os_error_text(errno));
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return err(os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return err(not_a_file(st.st_mode));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The path's own kind, looked at before anything is opened, so that no
// device or pipe is even opened: whether it is a regular file. A missing file
// is no refusal here.
Result<bool> regular_or_missing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return err(not_a_file(st.st_mode));
  return true;
}

}  // namespace

Result<void> save_text_file(const std::string& path, const std::string& contents) {
  auto fail = [&](const std::string& why) { return err("Could not save " + nul_shown(path) + ": " + why); };
  auto fail_os = [&](int e) { return fail(os_error_text(e)); };
  if (auto r = refuse_nul(path, "path"); !r) return fail(r.error());
  auto regular = regular_or_missing(path);
  if (!regular) return fail(regular.error());
  // Emptied by the open itself: the mounts of network shares (gvfs, rclone)
  // refuse a write-open that would edit the file in place. What the look let
  // through is a regular file or nothing, and O_TRUNC does nothing to a pipe
  // or terminal swapped in since.
  struct stat st {};
  auto opened = open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, st, *regular, 0666);
  if (!opened) return fail(opened.error());
  const int fd = *opened;
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail_os(e);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) return fail_os(errno);
  return {};
}

Result<std::string> read_text_file(const std::string& path) {
  auto fail = [&](const std::string& why) { return err("Could not read " + nul_shown(path) + ": " + why); };
  if (auto r = refuse_nul(path, "path"); !r) return fail(r.error());
  auto regular = regular_or_missing(path);
  if (!regular) return fail(regular.error());
  struct stat st {};
  auto opened = open_regular(path, O_RDONLY, st, *regular);
  if (!opened) return fail(opened.error());
  const int fd = *opened;
  if (static_cast<std::uint64_t>(st.st_size) > max_text_file_bytes) {
    ::close(fd);
    return fail(too_large());
  }
  // The size can change while the file is read, and some files report none:
  // the bound holds for what is read.
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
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
    if (data.size() > max_text_file_bytes) {
      ::close(fd);
      return fail(too_large());
    }
  }
  ::close(fd);
  if (!utf8::valid(data)) return fail("stream did not contain valid UTF-8");
  return data;
}

}  // namespace tv::lib
