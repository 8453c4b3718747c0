#include "updater/installer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace tv::updater {

namespace {

std::string os_error(int e) { return std::strerror(e); }

Error install_error(const std::string& what, int e) {
  return err("Installing the update failed: " + what + ": " + os_error(e) + ".");
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void fsync_folder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes `data` to a new file that `fd` already holds open, then flushes it.
Result<void> fill(int fd, const fs::path& path, std::string_view data, mode_t mode) {
  if (!write_all(fd, data)) return install_error("could not write " + path.string(), errno);
  if (::fchmod(fd, mode) != 0) return install_error("could not set the mode of " + path.string(), errno);
  if (::fsync(fd) != 0) return install_error("could not flush " + path.string(), errno);
  return {};
}

struct Finished {
  int status = -1;  // exit status, or -1 when it did not run or was killed
  int spawn_error = 0;
  std::string output;
};

// Runs a program by its path (never through a shell, never searched on
// PATH) with `env`, feeding `input` to its standard input and collecting
// what it prints. It gets the standard three descriptors only: the
// privilege tools run as root, and none of them may hold the window's
// sockets, the switch connection or what the launcher passed in.
Finished run_program(const std::vector<std::string>& args, std::string_view input,
                     char* const* env = environ) {
  Finished f;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    f.spawn_error = errno;
    return f;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    f.spawn_error = errno;
    ::close(in[0]);
    ::close(in[1]);
    return f;
  }
  // The input waits in the pipe before the program starts: while this
  // process still holds the reading end, no program that leaves it unread
  // and ends at once can make the write fail (or raise SIGPIPE). It is a
  // password line at most, well within a pipe's buffer; more is refused
  // rather than waited for.
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  bool filled = write_all(in[1], input);
  ::close(in[1]);
  if (!filled) {
    f.spawn_error = EMSGSIZE;
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
    return f;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    f.spawn_error = rc;
    ::close(out[0]);
    return f;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (f.output.size() < 64 * 1024) f.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  f.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return f;
}

// This process's environment in the C locale, for a call whose own
// messages are read.
class CLocaleEnvironment {
 public:
  CLocaleEnvironment() {
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("LC_ALL=")) vars_.push_back(*e);
    vars_.push_back(const_cast<char*>("LC_ALL=C"));
    vars_.push_back(nullptr);
  }
  char* const* get() const { return vars_.data(); }

 private:
  std::vector<char*> vars_;
};

// The last non-empty line a tool printed, for the error text.
std::string last_line(const std::string& output) {
  std::string_view s = output;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  auto nl = s.rfind('\n');
  return std::string(nl == std::string_view::npos ? s : s.substr(nl + 1));
}

std::string tool_failure(const std::string& tool, const Finished& f) {
  std::string text = tool + " could not install the update (exit status " +
                     std::to_string(f.status) + ")";
  std::string line = last_line(f.output);
  return line.empty() ? text + "." : text + ": " + line;
}

Error no_sudo(const std::string& sudo, int e) {
  return err("Installing the update needs administrator rights, but the desktop's privilege "
             "dialog is not available and sudo could not be started (" + sudo + ": " +
             os_error(e) + ").");
}

}  // namespace

Result<void> ExecutableInstaller::install(std::string_view package, std::string_view) {
  // Renaming over a link would replace the link and leave the file it names
  // at the old version.
  char* resolved = ::realpath(target_.c_str(), nullptr);
  if (!resolved) return install_error("cannot read " + target_.string(), errno);
  const fs::path target = resolved;
  std::free(resolved);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return install_error("cannot read " + target.string(), errno);
  fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX");
  std::string name = tmp.string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return install_error("cannot create a file beside " + target.string(), errno);
  mode_t mode = (st.st_mode & 07777) | S_IXUSR;
  auto filled = fill(fd, name, package, mode);
  if (::close(fd) != 0 && filled) filled = install_error("could not write " + name, errno);
  if (filled && ::rename(name.c_str(), target.c_str()) != 0)
    filled = install_error("could not replace " + target.string(), errno);
  if (!filled) {
    ::unlink(name.c_str());
    return filled;
  }
  fsync_folder(target.parent_path());
  return {};
}

PrivilegeTools system_privilege_tools() {
  PrivilegeTools tools;
#ifdef TV_TEST_BUILD
  if (const char* p = std::getenv("TV_TEST_PKEXEC"); p && *p) tools.pkexec = p;
  if (const char* s = std::getenv("TV_TEST_SUDO"); s && *s) tools.sudo = s;
#endif
  return tools;
}

PackageTool dpkg_tool() { return {"dpkg", {"/usr/bin/dpkg", "-i"}, ".deb"}; }
PackageTool rpm_tool() { return {"rpm", {"/usr/bin/rpm", "-U"}, ".rpm"}; }

fs::path temp_folder() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? fs::path(dir) : fs::path("/tmp");
}

Result<void> PackageInstaller::install(std::string_view package, std::string_view version) {
  // The tools get an absolute path: from a relative TMPDIR, or one that
  // starts with "-", they would get a relative one or what reads as an
  // option.
  std::error_code ec;
  const fs::path root = fs::absolute(temp_root_, ec);
  if (ec)
    return install_error("cannot create a temporary folder in " + temp_root_.string(), ec.value());
  std::string folder = (root / "tessavane-update-XXXXXX").string();
  if (!::mkdtemp(folder.data()))
    return install_error("cannot create a temporary folder in " + temp_root_.string(), errno);
  struct Cleanup {
    std::string folder, file;
    ~Cleanup() {
      ::unlink(file.c_str());
      ::rmdir(folder.c_str());
    }
  } cleanup{folder, folder + "/tessavane-update" + tool_.extension};
  const std::string& file = cleanup.file;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return install_error("cannot create " + file, errno);
  auto filled = fill(fd, file, package, 0644);
  if (::close(fd) != 0 && filled) filled = install_error("could not write " + file, errno);
  if (!filled) return filled;

  std::vector<std::string> command = tool_.args;
  command.push_back(file);

  // pkexec answers 126 when the user dismissed its dialog and 127 when no
  // authorisation could be had at all (no agent, for one): only then is the
  // password asked for here.
  std::vector<std::string> pkexec{privilege_.pkexec};
  pkexec.insert(pkexec.end(), command.begin(), command.end());
  Finished p = run_program(pkexec, {});
  if (p.spawn_error == 0 && p.status == 0) return {};
  if (p.spawn_error == 0 && p.status == 126)
    return err("The request for administrator rights was cancelled.");
  if (p.spawn_error == 0 && p.status != 127) return err(tool_failure(tool_.name, p));

  // No privilege dialog, and no sudo to take a password either: asking for
  // one would be for nothing.
  if (::access(privilege_.sudo.c_str(), X_OK) != 0) return no_sudo(privilege_.sudo, errno);

  // sudo runs the package tool itself, so that a rule naming the tool
  // allows it. It is asked first not to ask (-n), with nothing on its
  // standard input: a rule that needs no password runs the tool there and
  // then, and no password can reach it. -k: never a cached authorisation.
  std::vector<std::string> sudo{privilege_.sudo, "-n", "-k", "--"};
  sudo.insert(sudo.end(), command.begin(), command.end());
  // Its answer is read, so it is asked in the C locale.
  Finished n = run_program(sudo, {}, CLocaleEnvironment().get());
  if (n.spawn_error != 0) return no_sudo(privilege_.sudo, n.spawn_error);
  if (n.status == 0) return {};
  // Anything but sudo's own word that it needs a password is the tool's
  // failure, and the tool does not run again.
  if (n.status != 1 || last_line(n.output) != "sudo: a password is required")
    return err(tool_failure("sudo " + tool_.name, n));

  Secret password;
  if (!prompt_ || !prompt_(version, password) || password.empty())
    return err("Installing the update needs administrator rights, and the password was not given.");
  // sudo reads one line of at most 1023 bytes, ended by a line feed or a
  // carriage return, and hands what is left on its standard input to the
  // package tool: a password it would not read whole is not given to it.
  constexpr std::size_t kSudoPasswordMax = 1022;
  if (password.view().find_first_of("\r\n") != std::string_view::npos)
    return err("Installing the update needs administrator rights, but the password holds a line "
               "break, which sudo would take as its end.");
  if (password.view().size() > kSudoPasswordMax)
    return err("Installing the update needs administrator rights, but the password is too long "
               "for sudo, which reads at most " + std::to_string(kSudoPasswordMax) +
               " bytes of it.");
  password.append("\n");
  // -S: the password line on the standard input, which sudo reads before
  // the tool starts; -p "": no prompt text mixed into the output that an
  // error shows.
  sudo = {privilege_.sudo, "-S", "-k", "-p", "", "--"};
  sudo.insert(sudo.end(), command.begin(), command.end());
  Finished s = run_program(sudo, password.view());
  password.clear();
  if (s.spawn_error != 0) return no_sudo(privilege_.sudo, s.spawn_error);
  if (s.status != 0) return err(tool_failure("sudo " + tool_.name, s));
  return {};
}

Result<InstallPlace> own_install_place(std::optional<std::string> kind) {
  auto exe = own_executable();
  if (!exe) return std::move(exe).take_error();
  InstallPlace place{std::move(kind), std::move(exe).value(), own_arguments(), std::nullopt,
                     temp_folder()};
  if (const char* appimage = std::getenv("APPIMAGE")) place.appimage = appimage;
  return place;
}

Result<InstallRoad> make_install_road(const InstallPlace& place, PasswordPrompt prompt) {
  InstallRoad road;
  fs::path start = place.executable;
  if (!place.kind) {
    road.installer = std::make_unique<ExecutableInstaller>(place.executable);
  } else if (*place.kind == "deb" || *place.kind == "rpm") {
    road.installer = std::make_unique<PackageInstaller>(
        *place.kind == "deb" ? dpkg_tool() : rpm_tool(), system_privilege_tools(), place.temp_root,
        std::move(prompt));
  } else if (*place.kind == "appimage") {
    // The running executable lies inside the AppImage's own mount; the file
    // to replace and start again is the one the AppImage runtime names.
    if (!place.appimage || !fs::path(*place.appimage).is_absolute())
      return err("This AppImage cannot update itself: the APPIMAGE variable does not name its "
                 "file.");
    start = *place.appimage;
    road.installer = std::make_unique<ExecutableInstaller>(start);
  } else {
    return err("This build cannot install a package of kind `" + *place.kind + "`.");
  }
  road.restarter = std::make_unique<ExecRestarter>(start, place.arguments);
  return road;
}

void mark_close_on_exec(int from) {
#if defined(SYS_close_range)
  constexpr unsigned kCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
  if (::syscall(SYS_close_range, static_cast<unsigned>(from), ~0u, kCloexec) == 0) return;
#endif
  // Older kernels: walk the open descriptors.
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) {
    long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = from; fd < (max > 0 ? max : 65536); ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    int fd = std::atoi(e->d_name);
    if (fd >= from) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::closedir(dir);
}

Error ExecRestarter::restart() {
  std::vector<char*> argv;
  for (const auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(executable_.c_str()));
  argv.push_back(nullptr);
  mark_close_on_exec(3);
  ::execve(executable_.c_str(), argv.data(), environ);
  return err("The update was installed, but the application could not restart: " +
             os_error(errno) + ". Please start it again.");
}

Result<fs::path> own_executable() {
  std::error_code ec;
  std::string path = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) return err("Cannot find the running executable: " + ec.message() + ".");
  // The kernel marks a file that was replaced or removed since the start; the
  // path itself names the installed file now. A file whose name really ends
  // so is still the running one and keeps it.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) {
    struct stat named {}, running {};
    bool same = ::stat(path.c_str(), &named) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
                named.st_dev == running.st_dev && named.st_ino == running.st_ino;
    if (!same) path.resize(path.size() - kDeleted.size());
  }
  return fs::path(path);
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace tv::updater
