#pragma once
// The real installers and the restarter, and what they need to know about
// the running process.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/seams.hpp"

namespace tv::updater {

namespace fs = std::filesystem;

// Replaces one executable file: the new bytes go to a temporary file in the
// same folder, which is made executable, flushed and renamed over the old
// one, so the file is never seen half written.
class ExecutableInstaller : public Installer {
 public:
  explicit ExecutableInstaller(fs::path target) : target_(std::move(target)) {}
  Result<void> install(std::string_view package) override;

 private:
  fs::path target_;
};

// Asks the user for their password; false when they cancel or no dialog can
// be shown. The caller wipes the buffer afterwards.
using PasswordPrompt = std::function<bool(std::string& password)>;

struct DebTools {
  std::string pkexec = "pkexec";
  std::string sudo = "sudo";
  std::string dpkg = "/usr/bin/dpkg";
  fs::path temp_root = fs::temp_directory_path();
};

// Installs a Debian package with administrator rights: through the desktop's
// privilege dialog (pkexec), or when that is not available with sudo and the
// password the user types, which only ever travels on sudo's standard input.
class DebInstaller : public Installer {
 public:
  DebInstaller(DebTools tools, PasswordPrompt prompt)
      : tools_(std::move(tools)), prompt_(std::move(prompt)) {}
  Result<void> install(std::string_view package) override;

 private:
  DebTools tools_;
  PasswordPrompt prompt_;
};

// The installer for a package kind: none replaces `executable`, "deb" uses
// the package tool.
Result<std::unique_ptr<Installer>> make_installer(const std::optional<std::string>& kind,
                                                  const fs::path& executable,
                                                  PasswordPrompt prompt);

// Marks every descriptor from `from` on close-on-exec.
void mark_close_on_exec(int from = 3);

// Execs `executable` with `args` and this process's environment, after
// marking every descriptor but the standard three close-on-exec, so that no
// switch connection or serial port survives into the new process.
class ExecRestarter : public Restarter {
 public:
  ExecRestarter(fs::path executable, std::vector<std::string> args)
      : executable_(std::move(executable)), args_(std::move(args)) {}
  Error restart() override;

 private:
  fs::path executable_;
  std::vector<std::string> args_;
};

// The running executable's path, read before anything replaces it.
Result<fs::path> own_executable();
// The running process's arguments, the program name first.
std::vector<std::string> own_arguments();

}  // namespace tv::updater
