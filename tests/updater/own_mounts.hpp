#pragma once
// A child process with a mount namespace of its own, for tests that need a
// world unlike the machine's (other users, other sudoers, a tool hidden or
// replaced) without changing the machine's.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace tv::testing {

struct OwnMounts {
  bool ran = false;   // the body ran to its end
  std::string text;   // what it returned, or why it did not run to its end
};

// Runs `body` in a forked child whose mounts are private: none of them is
// seen outside it, and all go with it. What `body` returns, or the text of
// what it throws, comes back. Needs root.
inline OwnMounts in_own_mounts(const std::function<std::string()>& body) {
  OwnMounts result;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {false, std::string("pipe: ") + std::strerror(errno)};
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {false, std::string("fork: ") + std::strerror(errno)};
  }
  if (pid == 0) {
    ::close(out[0]);
    std::string text;
    int code = 0;
    try {
      if (::unshare(CLONE_NEWNS) != 0)
        throw std::runtime_error(std::string("unshare: ") + std::strerror(errno));
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw std::runtime_error(std::string("making / private: ") + std::strerror(errno));
      text = body();
    } catch (const std::exception& e) {
      text = e.what();
      code = 1;
    }
    for (std::string_view rest = text; !rest.empty();) {
      ssize_t n = ::write(out[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // No destructor, atexit handler or leak check of the parent's objects
    // runs in the child.
    ::_exit(code);
  }
  ::close(out[1]);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  result.ran = WIFEXITED(st) && WEXITSTATUS(st) == 0;
  if (!result.ran && !(WIFEXITED(st) && WEXITSTATUS(st) == 1))
    result.text += "(the child ended with status " + std::to_string(st) + ")";
  return result;
}

// Mounts `from` over `onto`, in the calling process's mount namespace.
inline void bind_mount(const std::filesystem::path& from, const std::filesystem::path& onto) {
  if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
    throw std::runtime_error("mounting " + from.string() + " over " + onto.string() + ": " +
                             std::strerror(errno));
}

}  // namespace tv::testing
