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
  auto r = installer.install(v2, "2");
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
  auto r = missing.install("bytes", "2");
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

TEST(PackageInstaller, UsesThePrivilegeDialogFirstAndSudoOnlyWhenItIsMissing) {
  struct Case {
    const char* name;
    int pkexec_status;  // -1: pkexec is not installed
    int sudo_status;
    const char* password;  // nullptr: the dialog is cancelled
    bool sudo_runs;
    const char* error;  // empty for success; {} stands for the tool's name
  };
  const Case cases[] = {
      {"pkexec installs", 0, 0, "s3cret w0rd", false, ""},
      {"pkexec dialog dismissed", 126, 0, "s3cret w0rd", false,
       "The request for administrator rights was cancelled."},
      {"tool fails under pkexec", 1, 0, "s3cret w0rd", false,
       "{} could not install the update (exit status 1): tool says: status 1"},
      {"no authentication agent", 127, 0, "s3cret w0rd", true, ""},
      {"no pkexec", -1, 0, "s3cret w0rd", true, ""},
      {"password refused", 127, 1, "s3cret w0rd", true,
       "sudo {} could not install the update (exit status 1): tool says: status 1"},
      {"password cancelled", 127, 0, nullptr, false,
       "Installing the update needs administrator rights, and the password was not given."},
      {"empty password", -1, 0, "", false,
       "Installing the update needs administrator rights, and the password was not given."},
  };
  const std::string package = std::string("!<arch>\n\0\x01\xff pkg", 14);
  for (const PackageTool& tool : {dpkg_tool(), rpm_tool()}) {
    const std::string command = tool.args[0] + "\n" + tool.args[1] + "\n";
    for (const auto& c : cases) {
      const std::string name = tool.name + ": " + c.name;
      Tools t;
      TempDir temp_root;
      PrivilegeTools privilege;
      privilege.pkexec = c.pkexec_status < 0 ? (t.dir / "no-such-pkexec").string()
                                             : t.tool("pkexec", c.pkexec_status).string();
      privilege.sudo = t.tool("sudo", c.sudo_status).string();
      int asked = 0;
      PackageInstaller installer(tool, privilege, temp_root.path(),
                                 [&](std::string_view version, Secret& pw) {
                                   ++asked;
                                   EXPECT_EQ(version, "0.2.0");
                                   if (!c.password) return false;
                                   pw.assign(c.password);
                                   return true;
                                 });
      auto r = installer.install(package, "0.2.0");
      if (*c.error) {
        std::string expected = c.error;
        if (auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, tool.name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), expected) << name;
      } else {
        EXPECT_TRUE(r) << name << ": " << r.error();
      }
      EXPECT_EQ(t.ran("sudo"), c.sudo_runs) << name;
      if (c.pkexec_status >= 0) {
        EXPECT_EQ(t.seen("pkexec.args"), command + t.seen("pkexec.package.path")) << name;
        EXPECT_TRUE(t.seen("pkexec.package.path").ends_with("/tessavane-update" + tool.extension + "\n"))
            << name;
        EXPECT_EQ(t.seen("pkexec.package"), package) << name;
        EXPECT_EQ(t.seen("pkexec.mode"), "drwx------\n") << name;
        EXPECT_EQ(t.seen("pkexec.stdin"), "") << name;
      }
      if (c.sudo_runs) {
        EXPECT_EQ(asked, 1) << name;
        EXPECT_EQ(t.seen("sudo.stdin"), "s3cret w0rd\n") << name;
        EXPECT_EQ(t.seen("sudo.args"),
                  "-S\n-k\n-p\n\n--\n" + command + t.seen("sudo.package.path"))
            << name;
        EXPECT_EQ(t.seen("sudo.package"), package) << name;
        EXPECT_EQ(t.seen("sudo.args").find("s3cret"), std::string::npos) << name;
        EXPECT_EQ(t.seen("sudo.env").find("s3cret"), std::string::npos) << name;
      }
      // The package and its folder are gone afterwards.
      EXPECT_TRUE(names_in(temp_root.path()).empty()) << name;
    }
  }
}

TEST(PackageInstaller, AMissingTemporaryFolderIsNamed) {
  TempDir dir;
  Tools t;
  PrivilegeTools privilege{t.tool("pkexec", 0).string(), t.tool("sudo", 0).string()};
  PackageInstaller installer(dpkg_tool(), privilege, dir / "gone", {});
  auto r = installer.install("bytes", "0.2.0");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Installing the update failed: cannot create a temporary folder in " +
                           (dir / "gone").string() + ": No such file or directory.");
  EXPECT_FALSE(t.ran("pkexec"));
}

TEST(InstallRoad, EachKindHasItsOwnInstaller) {
  TempDir dir;
  fs::path appimage = dir / "Tessavane.AppImage";
  write_file(appimage, "old");
  ::chmod(appimage.c_str(), 0751);
  const fs::path executable = dir / "not-the-appimage";
  struct Case {
    std::optional<std::string> kind;
    std::optional<std::string> appimage;
    std::string error;  // empty when a road is made
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {"deb", std::nullopt, ""},
      {"rpm", std::nullopt, ""},
      {"appimage", appimage.string(), ""},
      {"appimage", std::nullopt,
       "This AppImage cannot update itself: the APPIMAGE variable does not name its file."},
      {"appimage", "Tessavane.AppImage",
       "This AppImage cannot update itself: the APPIMAGE variable does not name its file."},
      {"snap", std::nullopt, "This build cannot install a package of kind `snap`."},
  };
  for (const auto& c : cases) {
    InstallPlace place{c.kind, executable, {"tessavane"}, c.appimage, dir.path()};
    auto road = make_install_road(place, {});
    std::string name = c.kind.value_or("none");
    if (!c.error.empty()) {
      ASSERT_FALSE(road) << name;
      EXPECT_EQ(road.error(), c.error) << name;
      continue;
    }
    ASSERT_TRUE(road) << name << ": " << road.error();
    EXPECT_NE(road->restarter, nullptr);
    if (c.kind == "appimage") {
      // The AppImage file itself is replaced, mode kept, not the executable.
      auto r = road->installer->install("new", "0.2.0");
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(read_file(appimage), "new");
      struct stat st {};
      ASSERT_EQ(::stat(appimage.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0751u);
      EXPECT_FALSE(fs::exists(executable));
    }
  }
}

TEST(OwnExecutable, NamesTheFileEvenAfterItWasReplacedOnDisk) {
  TempDir dir;
  fs::path app = dir / "tessavane";
  fs::copy_file(TV_UPDATE_HELPER_V1, app);
  auto r = run_shell(sh_quote(app.string()) + " path-after-replace");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "version 1\npath " + app.string() + "\n");
}

TEST(Secret, HoldsWhatWasWrittenAcrossGrowth) {
  Secret s;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.view(), "");
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    std::string piece = "piece" + std::to_string(i);
    s.append(piece);
    expected += piece;
  }
  EXPECT_EQ(s.view(), expected);
  s.assign("short");
  EXPECT_EQ(s.view(), "short");
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.view(), "");
}

}  // namespace
}  // namespace tv::updater
