#include "updater/installer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support.hpp"
#include "updater/updater.hpp"

namespace tv::updater {
namespace {

using testing::read_file;
using testing::run_shell;
using testing::sh_quote;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExecutableInstaller, ReplacesTheFileWithExactlyTheNewBytes) {
  TempDir dir;
  fs::path app = dir / "tessavane";
  fs::copy_file(TV_UPDATE_HELPER_V1, app);
  ::chmod(app.c_str(), 0750);
  EXPECT_EQ(run_shell(sh_quote(app.string())).output, "version 1\n");

  std::string v2 = read_file(TV_UPDATE_HELPER_V2);
  ExecutableInstaller installer(app);
  auto r = installer.install(v2);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(app), v2);
  struct stat st {};
  ASSERT_EQ(::stat(app.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(run_shell(sh_quote(app.string())).output, "version 2\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"tessavane"});
}

TEST(ExecutableInstaller, FailureLeavesNothingBehind) {
  TempDir dir;
  ExecutableInstaller missing(dir / "gone" / "tessavane");
  auto r = missing.install("bytes");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("Installing the update failed: cannot read ", 0), 0u) << r.error();
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(ExecRestarter, TheProcessBecomesTheNewVersionWithoutItsDescriptors) {
  TempDir dir;
  fs::path app = dir / "tessavane";
  fs::copy_file(TV_UPDATE_HELPER_V1, app);
  auto r = run_shell(sh_quote(app.string()) + " update " + sh_quote(TV_UPDATE_HELPER_V2));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "version 1\nversion 2\ndescriptor closed\n");
  EXPECT_EQ(read_file(app), read_file(TV_UPDATE_HELPER_V2));
}

// Stand-ins for pkexec and sudo that record what they were given and answer
// with a chosen exit status.
struct Tools {
  TempDir dir;
  fs::path tool(const std::string& name, int status) {
    fs::path p = dir / name;
    write_file(p, "#!/bin/sh\n"
                  "d=" + sh_quote(dir.path().string()) + "\n"
                  "printf '%s\\n' \"$@\" > \"$d/" + name + ".args\"\n"
                  "cat > \"$d/" + name + ".stdin\"\n"
                  "env > \"$d/" + name + ".env\"\n"
                  "for a; do last=$a; done\n"
                  "[ -f \"$last\" ] && cp \"$last\" \"$d/" + name + ".package\"\n"
                  "printf '%s\\n' \"$last\" > \"$d/" + name + ".package.path\"\n"
                  "ls -ld \"$(dirname \"$last\")\" | cut -c1-10 > \"$d/" + name + ".mode\"\n"
                  "echo 'tool says: status " + std::to_string(status) + "'\n"
                  "exit " + std::to_string(status) + "\n");
    ::chmod(p.c_str(), 0755);
    return p;
  }
  std::string seen(const std::string& file) { return read_file(dir / file); }
  bool ran(const std::string& name) { return fs::exists(dir / (name + ".args")); }
};

TEST(DebInstaller, UsesThePrivilegeDialogFirstAndSudoOnlyWhenItIsMissing) {
  struct Case {
    const char* name;
    int pkexec_status;  // -1: pkexec is not installed
    int sudo_status;
    bool give_password;
    bool sudo_runs;
    const char* error;  // empty for success
  };
  const Case cases[] = {
      {"pkexec installs", 0, 0, true, false, ""},
      {"pkexec dialog dismissed", 126, 0, true, false,
       "The request for administrator rights was cancelled."},
      {"dpkg fails under pkexec", 1, 0, true, false,
       "dpkg could not install the update (exit status 1): tool says: status 1"},
      {"no authentication agent", 127, 0, true, true, ""},
      {"no pkexec", -1, 0, true, true, ""},
      {"password refused", 127, 1, true, true,
       "sudo dpkg could not install the update (exit status 1): tool says: status 1"},
      {"password cancelled", 127, 0, false, false,
       "Installing the update needs administrator rights, and the password was not given."},
  };
  const std::string package = std::string("!<arch>\n\0\x01\xff deb", 14);
  for (const auto& c : cases) {
    Tools t;
    TempDir temp_root;
    DebTools tools;
    tools.pkexec = c.pkexec_status < 0 ? (t.dir / "no-such-pkexec").string()
                                       : t.tool("pkexec", c.pkexec_status).string();
    tools.sudo = t.tool("sudo", c.sudo_status).string();
    tools.dpkg = "/usr/bin/dpkg";
    tools.temp_root = temp_root.path();
    int asked = 0;
    DebInstaller installer(tools, [&](std::string& pw) {
      ++asked;
      if (!c.give_password) return false;
      pw = "s3cret w0rd";
      return true;
    });
    auto r = installer.install(package);
    if (*c.error) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    } else {
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    }
    EXPECT_EQ(t.ran("sudo"), c.sudo_runs) << c.name;
    if (c.pkexec_status >= 0) {
      EXPECT_EQ(t.seen("pkexec.args"), "/usr/bin/dpkg\n-i\n" + t.seen("pkexec.package.path"))
          << c.name;
      EXPECT_EQ(t.seen("pkexec.package"), package) << c.name;
      EXPECT_EQ(t.seen("pkexec.mode"), "drwx------\n") << c.name;
      EXPECT_EQ(t.seen("pkexec.stdin"), "") << c.name;
    }
    if (c.sudo_runs) {
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(t.seen("sudo.stdin"), "s3cret w0rd\n") << c.name;
      EXPECT_EQ(t.seen("sudo.args"),
                "-S\n-k\n-p\n\n--\n/usr/bin/dpkg\n-i\n" + t.seen("sudo.package.path"))
          << c.name;
      EXPECT_EQ(t.seen("sudo.package"), package) << c.name;
      EXPECT_EQ(t.seen("sudo.args").find("s3cret"), std::string::npos);
      EXPECT_EQ(t.seen("sudo.env").find("s3cret"), std::string::npos);
    }
    // The package and its folder are gone afterwards.
    EXPECT_TRUE(names_in(temp_root.path()).empty()) << c.name;
  }
}

TEST(MakeInstaller, KnowsTheKindsThisBuildShips) {
  EXPECT_TRUE(make_installer(std::nullopt, "/tmp/x", {}));
  EXPECT_TRUE(make_installer(std::string("deb"), "/tmp/x", {}));
  auto rpm = make_installer(std::string("rpm"), "/tmp/x", {});
  ASSERT_FALSE(rpm);
  EXPECT_EQ(rpm.error(), "This build cannot install a package of kind `rpm`.");
}

}  // namespace
}  // namespace tv::updater
