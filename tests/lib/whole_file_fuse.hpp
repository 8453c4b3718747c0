#pragma once
// A FUSE file system with one regular file that, like the mounts of network
// shares (gvfs, rclone without a write cache), can only be rewritten whole: a
// write-open without O_TRUNC is refused with EOPNOTSUPP. It can also answer
// every open of its file with an error of the test's choosing. It speaks the kernel's
// protocol on /dev/fuse itself, from a thread of the test; mounting needs root.

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv::testing {

class WholeFileFuse {
 public:
  static constexpr std::uint64_t file_node = 2;

  // Mounts at `mountpoint` (an empty folder) with one file, `name`, holding
  // `contents`; `error()` says why when it could not. With `open_error` every
  // open of the file is answered with that error number.
  WholeFileFuse(std::filesystem::path mountpoint, std::string name, std::string contents,
                int open_error = 0)
      : mountpoint_(std::move(mountpoint)), name_(std::move(name)), data_(std::move(contents)),
        open_error_(open_error) {
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
      return;
    }
    const std::string options =
        "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
        ",group_id=" + std::to_string(::getgid());
    if (::mount("tv-whole-file", mountpoint_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error_ = std::string("cannot mount a FUSE file system: ") + std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
    server_ = std::thread([this] { serve(); });
    // The kernel's first word says what it can do; the file system is of use
    // only once that is answered.
    std::unique_lock lock(mu_);
    if (!initialised_.wait_for(lock, std::chrono::seconds(30), [this] { return init_done_; }))
      error_ = "the kernel did not start the FUSE session";
  }

  ~WholeFileFuse() {
    if (fd_ < 0) return;
    // The connection ends once the file system is gone; the server then reads ENODEV.
    ::umount2(mountpoint_.c_str(), MNT_DETACH);
    server_.join();
    ::close(fd_);
  }

  const std::string& error() const { return error_; }
  std::string contents() const {
    std::lock_guard lock(mu_);
    return data_;
  }
  int opens() const {
    std::lock_guard lock(mu_);
    return opens_;
  }
  bool kernel_passes_o_trunc() const {
    std::lock_guard lock(mu_);
    return atomic_o_trunc_;
  }

 private:
  void serve() {
    std::vector<char> buf(1 << 20);
    for (;;) {
      ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR || errno == ENOENT || errno == EAGAIN) continue;
        return;  // ENODEV: unmounted
      }
      if (static_cast<std::size_t>(n) < sizeof(fuse_in_header)) continue;
      fuse_in_header in;
      std::memcpy(&in, buf.data(), sizeof in);
      handle(in, buf.data() + sizeof in, static_cast<std::size_t>(n) - sizeof in);
    }
  }

  template <class T>
  static T arg(const char* body, std::size_t size) {
    T t{};
    std::memcpy(&t, body, std::min(size, sizeof t));
    return t;
  }

  void reply(std::uint64_t unique, int error, const void* out = nullptr, std::size_t size = 0) {
    fuse_out_header h{};
    h.len = static_cast<std::uint32_t>(sizeof h + (error ? 0 : size));
    h.error = error ? -error : 0;
    h.unique = unique;
    std::vector<char> msg(h.len);
    std::memcpy(msg.data(), &h, sizeof h);
    if (!error && size) std::memcpy(msg.data() + sizeof h, out, size);
    (void)!::write(fd_, msg.data(), msg.size());
  }

  fuse_attr attr_of(std::uint64_t node) const {
    fuse_attr a{};
    a.ino = node;
    a.uid = ::getuid();
    a.gid = ::getgid();
    a.blksize = 4096;
    if (node == FUSE_ROOT_ID) {
      a.mode = S_IFDIR | 0755;
      a.nlink = 2;
    } else {
      a.mode = S_IFREG | 0644;
      a.nlink = 1;
      a.size = data_.size();
      a.blocks = (data_.size() + 511) / 512;
    }
    return a;
  }

  void handle(const fuse_in_header& in, const char* body, std::size_t size) {
    std::lock_guard lock(mu_);
    switch (in.opcode) {
      case FUSE_INIT: {
        auto init = arg<fuse_init_in>(body, size);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = init.max_readahead;
        out.max_write = 65536;
        out.time_gran = 1;
        // O_TRUNC reaches the open, so that the open can tell a rewrite from an edit.
        atomic_o_trunc_ = init.flags & FUSE_ATOMIC_O_TRUNC;
        out.flags = init.flags & FUSE_ATOMIC_O_TRUNC;
        reply(in.unique, 0, &out, sizeof out);
        init_done_ = true;
        initialised_.notify_all();
        return;
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != FUSE_ROOT_ID || std::string(body, strnlen(body, size)) != name_)
          return reply(in.unique, ENOENT);
        fuse_entry_out out{};
        out.nodeid = file_node;
        out.attr = attr_of(file_node);
        return reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = attr_of(in.nodeid);
        return reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_SETATTR: {
        auto set = arg<fuse_setattr_in>(body, size);
        if (set.valid & FATTR_SIZE) data_.resize(set.size);
        fuse_attr_out out{};
        out.attr = attr_of(in.nodeid);
        return reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_OPEN: {
        auto open = arg<fuse_open_in>(body, size);
        ++opens_;
        if (open_error_) return reply(in.unique, open_error_);
        const bool writes = (open.flags & O_ACCMODE) != O_RDONLY;
        if (writes && !(open.flags & O_TRUNC)) return reply(in.unique, EOPNOTSUPP);
        if (writes) data_.clear();
        fuse_open_out out{};
        out.fh = 1;
        return reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_WRITE: {
        auto w = arg<fuse_write_in>(body, size);
        if (size < sizeof w || size - sizeof w < w.size) return reply(in.unique, EIO);
        if (data_.size() < w.offset + w.size) data_.resize(w.offset + w.size);
        data_.replace(w.offset, w.size, body + sizeof w, w.size);
        fuse_write_out out{};
        out.size = w.size;
        return reply(in.unique, 0, &out, sizeof out);
      }
      case FUSE_FLUSH:
      case FUSE_RELEASE:
        return reply(in.unique, 0);
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        return;  // these take no answer
      default:
        return reply(in.unique, ENOSYS);
    }
  }

  std::filesystem::path mountpoint_;
  std::string name_;
  std::string error_;
  int fd_ = -1;
  std::thread server_;
  mutable std::mutex mu_;
  std::string data_;
  int open_error_ = 0;
  int opens_ = 0;
  std::condition_variable initialised_;
  bool init_done_ = false;
  bool atomic_o_trunc_ = false;
};

}  // namespace tv::testing
