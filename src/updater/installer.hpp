#pragma once
// The real installers and the restarter, and what they need to know about
// the running process.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/secret.hpp"
#include "updater/seams.hpp"
#include "updater/updater.hpp"

namespace tv::updater {

namespace fs = std::filesystem;

// Replaces one executable file: the new bytes go to a temporary file in the
// same folder, which is made executable, flushed and renamed over the old
// one, so the file is never seen half written. A target that is a symbolic
// link keeps its link: the file it resolves to is replaced, in its folder.
class ExecutableInstaller : public Installer {
 public:
  explicit ExecutableInstaller(fs::path target) : target_(std::move(target)) {}
  Result<void> install(std::string_view package, std::string_view version) override;

 private:
  fs::path target_;
};

// Asks the user for their password to install release `version`; false
// when they cancel or no dialog can be shown.
using PasswordPrompt = std::function<bool(std::string_view version, Secret& password)>;

// A system package tool and how it installs one file.
struct PackageTool {
  std::string name;               // for error texts: "dpkg"
  std::vector<std::string> args;  // the file follows: {"/usr/bin/dpkg", "-i"}
  std::string extension;          // of the file it is given: ".deb"
};

PackageTool dpkg_tool();
PackageTool rpm_tool();

// The roads to administrator rights, by absolute path: a password must
// never reach whatever `sudo` comes first on PATH.
struct PrivilegeTools {
  std::string pkexec = "/usr/bin/pkexec";
  std::string sudo = "/usr/bin/sudo";
};

// The system's pkexec and sudo; a test build lets TV_TEST_PKEXEC and
// TV_TEST_SUDO name stand-ins.
PrivilegeTools system_privilege_tools();

// Installs a system package with administrator rights: through the desktop's
// privilege dialog (pkexec), or when that is not available with sudo running
// the package tool, and where sudo needs it the password the user types,
// which only ever travels on sudo's standard input. The package is written
// to a private folder under `temp_root` first.
class PackageInstaller : public Installer {
 public:
  PackageInstaller(PackageTool tool, PrivilegeTools privilege, fs::path temp_root,
                   PasswordPrompt prompt)
      : tool_(std::move(tool)), privilege_(std::move(privilege)),
        temp_root_(std::move(temp_root)), prompt_(std::move(prompt)) {}
  Result<void> install(std::string_view package, std::string_view version) override;

 private:
  PackageTool tool_;
  PrivilegeTools privilege_;
  fs::path temp_root_;
  PasswordPrompt prompt_;
};

// Where the running installation lives and what it was started with.
struct InstallPlace {
  std::optional<std::string> kind;       // the package-kind mark
  fs::path executable;                   // the running executable's file
  std::vector<std::string> arguments;    // the program name first
  std::optional<std::string> appimage;   // the APPIMAGE variable, when set
  fs::path temp_root;
};

// The running process's place, from /proc and the environment.
Result<InstallPlace> own_install_place(std::optional<std::string> kind);

// The installer and restarter for a package kind: none replaces the
// executable; "deb" and "rpm" use the package tool; "appimage" replaces the
// AppImage file and starts it.
Result<InstallRoad> make_install_road(const InstallPlace& place, PasswordPrompt prompt);

// The folder TMPDIR names, or /tmp; never throws, checked when used.
fs::path temp_folder();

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

// The running executable's path, read before anything replaces it. A file
// replaced on disk since the start is still named by its path.
Result<fs::path> own_executable();
// The running process's arguments, the program name first.
std::vector<std::string> own_arguments();

}  // namespace tv::updater
