/*
 * Starts local programs with posix_spawn from an argument vector, and either waits for them with
 * their output thrown away or gathers their stdout and stderr through two pipes under a deadline.
 * FileActions, Attributes and Pipe free their resources in destructors, so every early return
 * leaves no spawn structure or descriptor behind. standard_actions and Attributes decide what the
 * child inherits: descriptors, signal mask, SIGPIPE disposition and, for capture, a process group
 * of its own. On a time-out or read failure that whole group is killed and reaped.
 */
#include "netscan/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

extern char** environ;

namespace tv::netscan {

namespace {

// posix_spawn reports failure through its return value, not errno, so that number is passed here
// directly.
std::string os_error(int code) { return std::strerror(code); }

std::string no_answer(const std::string& program, std::chrono::milliseconds deadline) {
  auto ms = deadline.count();
  std::string seconds = std::to_string(ms / 1000);
  if (ms % 1000) {
    // Adding 1000 before cutting the first digit keeps leading zeros: 50 ms becomes "1050", then
    // "050", then "05".
    std::string frac = std::to_string(1000 + ms % 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    seconds += "." + frac;
  }
  return program + " gave no answer within " + seconds + " s";
}

// Copying is deleted because two copies would destroy the same spawn structure twice.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

class Attributes {
 public:
  // setpgroup with 0 makes the child lead a new group whose id is its own pid. The empty mask
  // unblocks every signal in the child, and SIGPIPE goes back to default, so a child writing into
  // a closed pipe ends as usual.
  explicit Attributes(bool own_group) {
    posix_spawnattr_init(&attr_);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attr_, 0);
    }
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~Attributes() { posix_spawnattr_destroy(&attr_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// The pointers point into argv's strings and stay valid only while argv lives unchanged; exec
// needs the trailing null.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// stdin from /dev/null, stdout and stderr as given (-1: /dev/null), and
// every other descriptor closed. Ours are all close-on-exec already; the
// close-from is the second guard against one opened elsewhere without it.
void standard_actions(FileActions& fa, int out_fd, int err_fd) {
  posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
  if (out_fd < 0)
    posix_spawn_file_actions_addopen(fa.get(), 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(fa.get(), out_fd, 1);
  if (err_fd < 0)
    posix_spawn_file_actions_addopen(fa.get(), 2, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(fa.get(), err_fd, 2);
  // Closes every descriptor from 3 up in the child, after the dup2 copies are in place.
  posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
}

// Waits until the child ends, retrying on EINTR, so no zombie stays; the exit status is dropped.
void reap(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// -1 marks a closed end, which makes both close calls safe to repeat before the destructor runs.
struct Pipe {
  int read = -1, write = -1;
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

bool open_pipe(Pipe& p) {
  int fds[2];
  // Close-on-exec keeps these ends out of programs other threads spawn; the dup2 copies in the
  // child do not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = fds[0];
  p.write = fds[1];
  return true;
}

}  // namespace

// Has no deadline or process group: it waits as long as the child runs, and reports only a failed
// start, never the exit status.
Result<void> run_discarding(const std::vector<std::string>& argv) {
  FileActions fa;
  standard_actions(fa, -1, -1);
  Attributes attr(false);
  auto args = c_argv(argv);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], fa.get(), attr.get(), args.data(), environ);
  if (rc != 0) return err(os_error(rc));
  reap(pid);
  return {};
}

Result<Captured> run_capturing(const std::vector<std::string>& argv, const std::string& fallback,
                               std::chrono::milliseconds deadline) {
  Pipe out, errp;
  // If the second pipe fails, the first one is closed by its destructor.
  if (!open_pipe(out) || !open_pipe(errp)) return err(os_error(errno));
  pid_t pid;
  {
    FileActions fa;
    standard_actions(fa, out.write, errp.write);
    // Its own process group, so that a stalled program can be killed
    // together with anything it started.
    Attributes attr(true);
    auto args = c_argv(argv);
    int rc = posix_spawnp(&pid, args[0], fa.get(), attr.get(), args.data(), environ);
    // The fallback is tried only when the PATH lookup found nothing; argv[0] stays the short name
    // passed to the child.
    if (rc == ENOENT && !fallback.empty())
      rc = posix_spawn(&pid, fallback.c_str(), fa.get(), attr.get(), args.data(), environ);
    if (rc != 0) return err(os_error(rc));
  }
  // This process must close its copies of the write ends, or the reads would never see end of
  // file.
  out.close_write();
  errp.close_write();

  Captured got;
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::optional<std::string> failure;
  char buf[16384];
  // Each pipe leaves the loop's care when a read returns 0 and close_read sets its descriptor to
  // -1.
  while (out.read >= 0 || errp.read >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      failure = no_answer(argv[0], deadline);
      break;
    }
    pollfd fds[2] = {{out.read, POLLIN, 0}, {errp.read, POLLIN, 0}};
    // Waits at most one second and never past the deadline; poll ignores an entry whose descriptor
    // is negative.
    int n = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = os_error(errno);
      break;
    }
    Pipe* pipes[2] = {&out, &errp};
    std::string* sinks[2] = {&got.out, &got.err};
    for (int i = 0; i < 2 && !failure; ++i) {
      // A hang-up shows in revents without POLLIN; the read then returns 0 and closes that pipe.
      if (pipes[i]->read < 0 || fds[i].revents == 0) continue;
      ssize_t r = ::read(pipes[i]->read, buf, sizeof buf);
      if (r > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(r));
      } else if (r == 0) {
        pipes[i]->close_read();
      } else if (errno != EINTR && errno != EAGAIN) {
        failure = os_error(errno);
      }
    }
    if (failure) break;
  }
  if (failure) {
    // The negative pid sends the signal to the child's whole group, reaching anything it started.
    kill(-pid, SIGKILL);
    reap(pid);
    return err(*failure);
  }
  // Both outputs are closed; the program gets what is left of the deadline to exit.
  while (true) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // Any waitpid error other than EINTR ends the wait, and the output is returned.
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= until) {
      kill(-pid, SIGKILL);
      reap(pid);
      return err(no_answer(argv[0], deadline));
    }
    if (r == 0) usleep(2000);
  }
  // The exit status is not looked at: a program that failed still returns what it printed.
  return got;
}

}  // namespace tv::netscan
