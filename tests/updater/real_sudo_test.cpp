// The password road against the system's own sudo. A throw-away user, its
// sudoers rule and a stand-in for the package tool are mounted over the
// machine's files in a mount namespace of the test's own, so the machine's
// stay as they are; the installer runs as that user, without pkexec.

#include <crypt.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "own_mounts.hpp"
#include "support.hpp"
#include "updater/installer.hpp"

namespace tv::updater {
namespace {

using testing::bind_mount;
using testing::read_file;
using testing::sh_quote;
using testing::TempDir;
using testing::write_file;

constexpr char kUser[] = "tvsudotest";
const std::string kPassword = "s3cret w0rd";
const std::string kTooLong =
    "Installing the update needs administrator rights, but the password is too long for sudo, "
    "which reads at most 1022 bytes of it.";
const std::string kLineBreak =
    "Installing the update needs administrator rights, but the password holds a line break, "
    "which sudo would take as its end.";

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

void write_owned(const fs::path& p, const std::string& data, mode_t mode) {
  write_file(p, data);
  check(::chown(p.c_str(), 0, 0) == 0 && ::chmod(p.c_str(), mode) == 0, p.string());
}

// The machine's users with one more, whose password is kPassword, and
// sudoers with Debian's own Defaults, the rule under test for that user, and
// a log of what sudo was asked to run. The package tool `tool` is a stand-in
// that records how it ran under records/ and answers `status`.
class World {
 public:
  World(const std::string& rule, const PackageTool& tool, int status) : tool_(tool) {
    if (::getpwnam(kUser)) throw std::runtime_error(std::string("this machine has a user ") + kUser);
    id_ = 61000;
    while (::getpwuid(id_) || ::getgrgid(id_)) ++id_;
    const std::string id = std::to_string(id_);
    check(::chmod(dir_.path().c_str(), 0755) == 0, dir_.path().string());
    // A copy of the whole of /etc is mounted, not its files one by one: a
    // file mounted over is unmounted in every namespace once another test
    // replaces it on the machine (useradd renames a new /etc/passwd over
    // the old one).
    // A file that another test's useradd removes while it is copied (its
    // lock, its passwd+) is missed, and nothing needs it.
    fs::create_directories(etc());
    std::system(("cp -a /etc/. " + sh_quote(etc().string()) + " 2>/dev/null").c_str());
    for (const char* name : {"passwd", "group", "shadow", "pam.d", "nsswitch.conf"})
      check(fs::exists(etc() / name), "copying /etc/" + std::string(name));
    fs::remove_all(etc() / "sudoers.d");
    const char* hash = ::crypt(kPassword.c_str(), ::crypt_gensalt("$6$", 0, nullptr, 0));
    check(hash && *hash != '*', "crypt");
    write_owned(etc() / "passwd",
                read_file(etc() / "passwd") + kUser + ":x:" + id + ":" + id + "::/nonexistent:/bin/sh\n",
                0644);
    write_owned(etc() / "group", read_file(etc() / "group") + kUser + ":x:" + id + ":\n", 0644);
    write_owned(etc() / "shadow",
                read_file(etc() / "shadow") + kUser + ":" + hash + ":19000:0:99999:7:::\n", 0600);
    write_owned(etc() / "sudoers",
                "Defaults\tenv_reset\n"
                "Defaults\tmail_badpass\n"
                "Defaults\tsecure_path=\"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\"\n"
                "Defaults\tuse_pty\n"
                "Defaults\tlogfile=\"" + log().string() + "\", loglinelen=0\n"
                "Cmnd_Alias\tSHELLS = /bin/sh, /usr/bin/sh, /bin/bash, /usr/bin/bash, /bin/dash, "
                "/usr/bin/dash\n"
                "root\tALL=(ALL:ALL) ALL\n"
                "%sudo\tALL=(ALL:ALL) ALL\n" +
                    std::string(kUser) + "\t" + rule + "\n"
                "@includedir /etc/sudoers.d\n",
                0440);
    fs::create_directories(etc() / "sudoers.d");
    fs::create_directories(records());
    // The package's folder belongs to the user, who writes the package.
    fs::create_directories(temp_root());
    check(::chown(temp_root().c_str(), id_, id_) == 0 && ::chmod(temp_root().c_str(), 0700) == 0,
          temp_root().string());
    const std::string r = sh_quote(records().string());
    write_owned(dir_ / "tool",
                "#!/bin/sh\n"
                "echo run >> " + r + "/runs\n"
                "printf '%s\\n' \"$0\" \"$@\" > " + r + "/argv\n"
                "cat >> " + r + "/stdin\n"
                "find /proc/$$/fd -mindepth 1 ! -lname \"$0\" -fprintf " + r + "/fds '%f\\n'\n"
                "env > " + r + "/env\n" +
                    (status ? "echo '" + tool.name + ": error: the stand-in fails' >&2\n" : "") +
                "exit " + std::to_string(status) + "\n",
                0755);
  }

  // Mounts the world over the machine's files, in this process's namespace.
  void enter() const {
    bind_mount(etc(), "/etc");
    bind_mount(dir_ / "tool", tool_.args[0]);
    // sudo's records of who authenticated when.
    check(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") == 0, "mounting /run");
  }

  // Becomes the user, without a terminal, as a desktop application runs.
  void become_user() const {
    check(::setsid() >= 0, "setsid");
    check(::setgroups(0, nullptr) == 0, "setgroups");
    check(::setgid(id_) == 0, "setgid");
    check(::setuid(id_) == 0, "setuid");
    check(::chdir("/") == 0, "chdir");
  }

  fs::path etc() const { return dir_ / "etc"; }
  fs::path temp_root() const { return dir_ / "temp"; }
  fs::path records() const { return dir_ / "records"; }
  fs::path log() const { return dir_ / "sudo.log"; }
  std::string seen(const std::string& name) const { return read_file(records() / name); }

 private:
  TempDir dir_;
  PackageTool tool_;
  uid_t id_ = 0;
};

// Each line of sudo's log without its time and user: "REASON ; " where sudo
// says why it did not run the command, then "PWD=/ ; USER=root ;
// COMMAND=...".
std::vector<std::string> log_lines(const std::string& log) {
  std::vector<std::string> lines;
  const std::string mark = std::string(" : ") + kUser + " : ";
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    auto at = line.find(mark);
    lines.push_back(at == std::string::npos ? line : line.substr(at + mark.size()));
    start = end + 1;
  }
  return lines;
}

TEST(PackageInstallerWithTheRealSudo, RunsThePackageToolAsTheRuleNamesItAndNothingReadsThePassword) {
  if (::geteuid() != 0) GTEST_SKIP() << "a throw-away user and its sudoers rule need root";
  if (!fs::exists("/usr/bin/sudo")) GTEST_SKIP() << "/usr/bin/sudo is not installed";
  const char* required = "a password is required";
  const char* one_wrong = "1 incorrect password attempt";
  const std::string wrong_error =
      "sudo dpkg could not install the update (exit status 1): sudo: 1 incorrect password attempt";
  const std::string tool_error =
      "sudo dpkg could not install the update (exit status 2): dpkg: error: the stand-in fails";
  const std::string any = "ALL=(ALL:ALL) ALL";
  struct Case {
    const char* name;
    bool rpm;  // else dpkg
    std::string rule;
    std::string password;
    int tool_status;
    std::string error;  // empty: installed
    int asked;          // password dialogs
    int runs;           // of the package tool
    std::vector<std::string> log;  // sudo's reason for each call, empty where it ran the tool
  };
  const Case cases[] = {
      {"any command, with the password", false, any, kPassword, 0, "", 1, 1, {required, ""}},
      {"dpkg -i alone", false, "ALL=(root) /usr/bin/dpkg -i *", kPassword, 0, "", 1, 1,
       {required, ""}},
      {"rpm -U alone", true, "ALL=(root) /usr/bin/rpm -U *", kPassword, 0, "", 1, 1,
       {required, ""}},
      {"anything but a shell", false, any + ", !SHELLS", kPassword, 0, "", 1, 1, {required, ""}},
      {"dpkg without a password", false, "ALL=(ALL:ALL) NOPASSWD: /usr/bin/dpkg", kPassword, 0, "",
       0, 1, {""}},
      {"a wrong password", false, any, "wr0ng", 0, wrong_error, 1, 0, {required, one_wrong}},
      {"the tool fails", false, any, kPassword, 2, tool_error, 1, 1, {required, ""}},
      {"the tool fails without a password", false, "ALL=(ALL:ALL) NOPASSWD: /usr/bin/dpkg",
       kPassword, 2, tool_error, 0, 1, {""}},
      // One attempt: sudo read the whole line (the system's PAM takes no
      // password this long, so it is a wrong one); the rest of a longer
      // line would have been a second attempt, or the tool's input.
      {"a password as long as sudo reads", false, any, std::string(1022, 'p'), 0, wrong_error, 1,
       0, {required, one_wrong}},
      {"a password longer than sudo reads", false, any, std::string(1023, 'p'), 0, kTooLong, 1, 0,
       {required}},
      {"a password longer than a pipe holds", false, any, std::string(65537, 'p'), 0, kTooLong, 1,
       0, {required}},
      {"a password with a line feed", false, any, kPassword + "\nrest", 0, kLineBreak, 1, 0,
       {required}},
      {"a password with a carriage return", false, any, kPassword + "\rrest", 0, kLineBreak, 1, 0,
       {required}},
  };
  for (const auto& c : cases) {
    const PackageTool tool = c.rpm ? rpm_tool() : dpkg_tool();
    World world(c.rule, tool, c.tool_status);
    auto answer = testing::in_own_mounts([&] {
      world.enter();
      world.become_user();
      int asked = 0;
      PackageInstaller installer(tool, {"/nonexistent/pkexec", "/usr/bin/sudo"}, world.temp_root(),
                                 [&](std::string_view, Secret& pw) {
                                   ++asked;
                                   pw.assign(c.password);
                                   return true;
                                 });
      auto r = installer.install("package", "0.2.0");
      return std::to_string(asked) + "\n" + (r ? std::string() : r.error());
    });
    if (!answer.ran) {
      ADD_FAILURE() << c.name << ": " << answer.text;
      continue;
    }
    EXPECT_EQ(answer.text, std::to_string(c.asked) + "\n" + c.error) << c.name;

    // What sudo was asked to run: the package tool and its arguments, at
    // each call.
    const std::string command = tool.args[0] + " " + tool.args[1] + " ";
    const auto log = log_lines(read_file(world.log()));
    const std::string tail = "PWD=/ ; USER=root ; COMMAND=" + command;
    if (log.empty() || log[0].find(tail) == std::string::npos) {
      ADD_FAILURE() << c.name << ": sudo was asked for something else:\n" << read_file(world.log());
      continue;
    }
    const std::string package = log[0].substr(log[0].find(tail) + tail.size());
    EXPECT_TRUE(package.starts_with(world.temp_root().string() + "/tessavane-update-")) << package;
    EXPECT_TRUE(package.ends_with("/tessavane-update" + tool.extension)) << package;
    std::vector<std::string> expected;
    for (const auto& reason : c.log)
      expected.push_back((reason.empty() ? "" : reason + " ; ") + tail + package);
    EXPECT_EQ(log, expected) << c.name;

    // How the tool ran: once at most, given the package, reading nothing.
    const std::string runs = world.seen("runs");
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), c.runs) << c.name;
    EXPECT_EQ(world.seen("stdin"), "") << c.name;
    EXPECT_EQ(world.seen("env").find("s3cret"), std::string::npos) << c.name;
    if (c.runs) {
      EXPECT_EQ(world.seen("argv"), tool.args[0] + "\n" + tool.args[1] + "\n" + package + "\n")
          << c.name;
      EXPECT_EQ(world.seen("fds"), "0\n1\n2\n") << c.name;
    }
    EXPECT_EQ(read_file(world.log()).find("s3cret"), std::string::npos) << c.name;
    EXPECT_TRUE(fs::is_empty(world.temp_root())) << c.name;
  }
}

}  // namespace
}  // namespace tv::updater
