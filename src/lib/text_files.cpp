#include "lib/text_files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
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
// `open_error`, where given, gets the open's own error number when it fails.
Result<int> open_regular(const std::string& path, int flags, struct stat& st, bool was_regular,
                         mode_t create_mode = 0, int* open_error = nullptr) {
  const auto give_up = std::chrono::steady_clock::now() + lease_wait;
  int fd;
  while ((fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, create_mode)) < 0 &&
         errno == EWOULDBLOCK && was_regular) {
    if (std::chrono::steady_clock::now() >= give_up)
      return err(os_error_text(EWOULDBLOCK) +
                 "; most likely another program holds the file and did not let go of it");
    std::this_thread::sleep_for(lease_retry_every);
  }
  if (fd < 0) {
    if (open_error) *open_error = errno;
    return err(os_error_text(errno));
  }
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

// The name a save ends at. A symbolic link is saved through: the new file is
// made beside the last target of the link (which may not exist yet), and the
// links stay as they are.
Result<std::string> final_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string to(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0) return path;  // the open that follows gives the reason
    if (static_cast<std::size_t>(n) >= to.size()) return err(os_error_text(ENAMETOOLONG));
    to.resize(static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (to.front() != '/' && slash != std::string::npos) to.insert(0, path, 0, slash + 1);
    path = std::move(to);
  }
  return err(os_error_text(ELOOP));
}

// Errors by which a folder refuses a file beside the target, or the rename
// over it (a file system that cannot create or rename, a folder the user may
// not write, a sticky folder, a file mounted over its name): there the file
// is written in place instead. A full disk or a failing device is no such
// refusal: written in place, the text would be lost half-way.
bool refused_beside(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSYS:
    case EOPNOTSUPP:
    case EINVAL:
    case ENAMETOOLONG:
    case EXDEV:
    case EBUSY:
      return true;
    default:
      return false;
  }
}

// Gives 0, or the error number of the write that failed.
int write_all(int fd, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A new file beside `target`, made exclusively under a hidden name that no
// other file has: ".{name}.XXXXXX". Gives the descriptor, or the error number.
struct Beside {
  int fd = -1;
  std::string path;
  int error = 0;
};
Beside make_beside(const std::string& target, mode_t mode) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // Cut so that the dot and the suffix fit into the longest name.
  const std::string name = target.substr(folder.size()).substr(0, NAME_MAX - 8);
  Beside made;
  if (name.empty()) {
    made.error = EINVAL;
    return made;
  }
  for (int tries = 0; tries < 100; ++tries) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits)
      bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string suffix;
    for (int i = 0; i < 6; ++i, bits /= sizeof letters - 1) suffix += letters[bits % (sizeof letters - 1)];
    made.path = folder + "." + name + "." + suffix;
    made.fd = ::open(made.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (made.fd >= 0) return made;
    if (errno != EEXIST) break;
  }
  made.error = errno;
  return made;
}

// Writes the file in place, as the open finds it: emptied by the open itself,
// since the mounts of network shares (gvfs, rclone) refuse a write-open that
// would edit the file in place. What the look let through is a regular file
// or nothing, and O_TRUNC does nothing to a pipe or terminal swapped in since.
Result<void> write_in_place(const std::string& path, const std::string& contents, bool was_regular) {
  struct stat st {};
  auto opened = open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, st, was_regular, 0666);
  if (!opened) return err(opened.error());
  const int fd = *opened;
  if (int e = write_all(fd, contents)) {
    ::close(fd);
    return err(os_error_text(e));
  }
  if (::close(fd) != 0 && errno != EINTR) return err(os_error_text(errno));
  return {};
}

}  // namespace

Result<void> save_text_file(const std::string& path, const std::string& contents) {
  auto fail = [&](const std::string& why) { return err("Could not save " + nul_shown(path) + ": " + why); };
  auto fail_os = [&](int e) { return fail(os_error_text(e)); };
  if (auto r = refuse_nul(path, "path"); !r) return fail(r.error());
  auto regular = regular_or_missing(path);
  if (!regular) return fail(regular.error());
  auto in_place = [&]() -> Result<void> {
    if (auto r = write_in_place(path, contents, *regular); !r) return fail(r.error());
    return {};
  };
  auto target = final_target(path);
  if (!target) return fail(target.error());

  // The file is replaced whole: the text goes to a new file beside it, which
  // is renamed over it once all of it is on the disk, so that a save failing
  // half-way leaves the file as it was. The open of the file itself (for
  // writing, as the save would) still comes first: it asks a lease holder to
  // let go, finds a file the user may not write and what was swapped in for
  // it, and gives the mode and owner to keep.
  std::optional<struct stat> old;
  if (*regular) {
    struct stat st {};
    int open_error = 0;
    auto opened = open_regular(*target, O_WRONLY, st, true, 0, &open_error);
    if (opened) {
      ::close(*opened);
      old = st;
    } else if (open_error == EOPNOTSUPP && ::stat(target->c_str(), &st) == 0) {
      old = st;  // a share that rewrites files only whole
    } else {
      return fail(opened.error());
    }
  }
  // Nobody else may read the new file before it has the old one's mode. A
  // file that is new gets 0666 less the umask, as the open gives it.
  Beside beside = make_beside(*target, old ? 0600 : 0666);
  if (beside.fd < 0) return refused_beside(beside.error) ? in_place() : fail_os(beside.error);
  auto discard = [&](int e) {
    if (beside.fd >= 0) ::close(beside.fd);
    ::unlink(beside.path.c_str());
    return e;
  };
  if (old) {
    struct stat now {};
    if (::fstat(beside.fd, &now) != 0) return fail_os(discard(errno));
    if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
        ::fchown(beside.fd, old->st_uid, old->st_gid) != 0)
      (void)::fchown(beside.fd, static_cast<uid_t>(-1), old->st_gid);
    const mode_t mode = old->st_mode & 0777;
    if ((now.st_mode & 0777) != mode && ::fchmod(beside.fd, mode) != 0) {
      const int refused = discard(errno);
      return refused_beside(refused) ? in_place() : fail_os(refused);
    }
  }
  if (int e = write_all(beside.fd, contents)) return fail_os(discard(e));
  // EINVAL: a file system that has nothing to flush.
  if (::fsync(beside.fd) != 0 && errno != EINVAL) return fail_os(discard(errno));
  const int closed = ::close(beside.fd);
  beside.fd = -1;
  if (closed != 0 && errno != EINTR) return fail_os(discard(errno));
  if (::rename(beside.path.c_str(), target->c_str()) != 0) {
    const int refused = discard(errno);
    return refused_beside(refused) ? in_place() : fail_os(refused);
  }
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
