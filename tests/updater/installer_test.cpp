#include "updater/installer.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "own_mounts.hpp"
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
                  "d=" + sh_quote(dir.path().string()) + "\nn=" + name + "\n" +
                  recording(status));
    ::chmod(p.c_str(), 0755);
    return p;
  }
  // sudo as asked not to ask (-n) says it needs a password, when it does;
  // when not, that call answers as tool() does, recorded as "sudo-n".
  fs::path sudo(int status, bool needs_password = true) {
    fs::path p = dir / "sudo";
    write_file(p, "#!/bin/sh\n"
                  "d=" + sh_quote(dir.path().string()) + "\nn=sudo\n"
                  "if [ \"$1\" = -n ]; then\n"
                  "n=sudo-n\n" +
                  (needs_password ? records() + "echo 'sudo: a password is required' >&2\nexit 1\n"
                                  : "") +
                  "fi\n" + recording(status));
    ::chmod(p.c_str(), 0755);
    return p;
  }
  std::string seen(const std::string& file) { return read_file(dir / file); }
  bool ran(const std::string& name) { return fs::exists(dir / (name + ".args")); }

 private:
  // Records, then answers with `status`.
  static std::string recording(int status) {
    return records() + "echo 'tool says: status " + std::to_string(status) + "'\n"
           "exit " + std::to_string(status) + "\n";
  }
  // Records how it ran under the name in $n, in the folder in $d.
  static std::string records() {
    return "printf '%s\\n' \"$@\" > \"$d/$n.args\"\n"
           "cat > \"$d/$n.stdin\"\n"
           "env > \"$d/$n.env\"\n"
           "for a; do last=$a; done\n"
           "[ -f \"$last\" ] && cp \"$last\" \"$d/$n.package\"\n"
           "printf '%s\\n' \"$last\" > \"$d/$n.package.path\"\n"
           "ls -ld \"$(dirname \"$last\")\" | cut -c1-10 > \"$d/$n.mode\"\n";
  }
};

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

const char kNotGiven[] =
    "Installing the update needs administrator rights, and the password was not given.";
const char kTooLong[] =
    "Installing the update needs administrator rights, but the password is too long for sudo, "
    "which reads at most 1022 bytes of it.";
const char kLineBreak[] =
    "Installing the update needs administrator rights, but the password holds a line break, "
    "which sudo would take as its end.";

// Sets environment variables and the working folder for one scope.
class Surroundings {
 public:
  Surroundings(const std::vector<std::pair<std::string, std::string>>& vars, const fs::path& cwd)
      : cwd_(fs::current_path()) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    fs::current_path(cwd);
  }
  ~Surroundings() {
    fs::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  fs::path cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PackageInstaller, UsesThePrivilegeDialogFirstAndSudoOnlyWhenItIsMissing) {
  struct Case {
    const char* name;
    int pkexec_status;  // -1: pkexec is not installed
    bool sudo_needs_password;
    int sudo_status;
    std::optional<std::string> password;  // nullopt: the dialog is cancelled
    bool sudo_asked;  // sudo is asked to run the tool without a password
    bool sudo_reads;  // and then with the password
    const char* error;  // empty for success; {} stands for the tool's name
  };
  const std::string pw = "s3cret w0rd";
  const Case cases[] = {
      {"pkexec installs", 0, true, 0, pw, false, false, ""},
      {"pkexec dialog dismissed", 126, true, 0, pw, false, false,
       "The request for administrator rights was cancelled."},
      {"tool fails under pkexec", 1, true, 0, pw, false, false,
       "{} could not install the update (exit status 1): tool says: status 1"},
      {"no authentication agent", 127, true, 0, pw, true, true, ""},
      {"no pkexec", -1, true, 0, pw, true, true, ""},
      {"sudo needs no password", 127, false, 0, pw, true, false, ""},
      {"tool fails where sudo needs no password", -1, false, 1, pw, true, false,
       "sudo {} could not install the update (exit status 1): tool says: status 1"},
      {"password refused", 127, true, 1, pw, true, true,
       "sudo {} could not install the update (exit status 1): tool says: status 1"},
      {"password cancelled", 127, true, 0, std::nullopt, true, false, kNotGiven},
      {"empty password", -1, true, 0, "", true, false, kNotGiven},
      {"password as long as sudo reads", -1, true, 0, std::string(1022, 'p'), true, true, ""},
      {"password longer than sudo reads", -1, true, 0, std::string(1023, 'p'), true, false,
       kTooLong},
      {"password longer than a pipe holds", -1, true, 0, std::string(70000, 'p'), true, false,
       kTooLong},
      {"password with a line feed", -1, true, 0, "s3cret\nw0rd", true, false, kLineBreak},
      {"password with a carriage return", -1, true, 0, "s3cret\rw0rd", true, false, kLineBreak},
  };
  // The -n call's answer is read in the C locale; the install keeps the
  // user's.
  Surroundings around({{"LC_ALL", "C.UTF-8"}}, fs::current_path());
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
      privilege.sudo = t.sudo(c.sudo_status, c.sudo_needs_password).string();
      int asked = 0;
      PackageInstaller installer(tool, privilege, temp_root.path(),
                                 [&](std::string_view version, Secret& pw) {
                                   ++asked;
                                   EXPECT_EQ(version, "0.2.0");
                                   if (!c.password) return false;
                                   pw.assign(*c.password);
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
      EXPECT_EQ(t.ran("sudo-n"), c.sudo_asked) << name;
      EXPECT_EQ(t.ran("sudo"), c.sudo_reads) << name;
      EXPECT_EQ(asked, c.sudo_asked && c.sudo_needs_password ? 1 : 0) << name;
      if (c.pkexec_status >= 0) {
        EXPECT_EQ(t.seen("pkexec.args"), command + t.seen("pkexec.package.path")) << name;
        EXPECT_TRUE(t.seen("pkexec.package.path").ends_with("/tessavane-update" + tool.extension + "\n"))
            << name;
        EXPECT_EQ(t.seen("pkexec.package"), package) << name;
        EXPECT_EQ(t.seen("pkexec.mode"), "drwx------\n") << name;
        EXPECT_EQ(t.seen("pkexec.stdin"), "") << name;
      }
      if (c.sudo_asked) {
        EXPECT_EQ(t.seen("sudo-n.args"), "-n\n-k\n--\n" + command + t.seen("sudo-n.package.path"))
            << name;
        EXPECT_TRUE(t.seen("sudo-n.package.path").ends_with("/tessavane-update" + tool.extension + "\n"))
            << name;
        EXPECT_EQ(t.seen("sudo-n.stdin"), "") << name;
        EXPECT_TRUE(has_line(t.seen("sudo-n.env"), "LC_ALL=C")) << name;
        if (!c.sudo_needs_password) {
          EXPECT_EQ(t.seen("sudo-n.package"), package) << name;
        }
      }
      if (c.sudo_reads) {
        EXPECT_EQ(t.seen("sudo.stdin"), *c.password + "\n") << name;
        EXPECT_EQ(t.seen("sudo.args"), "-S\n-k\n-p\n\n--\n" + command + t.seen("sudo.package.path"))
            << name;
        EXPECT_EQ(t.seen("sudo.package.path"), t.seen("sudo-n.package.path")) << name;
        EXPECT_EQ(t.seen("sudo.package"), package) << name;
        EXPECT_TRUE(has_line(t.seen("sudo.env"), "LC_ALL=C.UTF-8")) << name;
      }
      for (const char* file : {"sudo-n.args", "sudo-n.env", "sudo.args", "sudo.env"})
        EXPECT_EQ(t.seen(file).find("s3cret"), std::string::npos) << name << ": " << file;
      // The package and its folder are gone afterwards.
      EXPECT_TRUE(names_in(temp_root.path()).empty()) << name;
    }
  }
}

// The package tool runs as root with nothing of the application's: not the
// password, which sudo reads before it starts the tool, nor anything where
// sudo needs none, and no descriptor but the standard three. Neither do
// pkexec and sudo get more.
TEST(PackageInstaller, TheToolsGetNeitherThePasswordNorTheApplicationsDescriptors) {
  // Left open across exec, as a library or the launcher may leave one.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  struct Case {
    const char* name;
    bool pkexec;      // else no privilege dialog: sudo
    bool sudo_reads;  // sudo asks for the password and reads its line
  };
  const Case cases[] = {
      {"pkexec", true, false},
      {"sudo asks for the password", false, true},
      {"sudo asks for none", false, false},
  };
  for (const auto& c : cases) {
    TempDir dir, temp_root;
    const std::string d = sh_quote(dir.path().string());
    // Each stand-in lists its open descriptors, leaving out its own script.
    auto stand_in = [&](const std::string& name, const std::string& body) {
      fs::path p = dir / name;
      write_file(p, "#!/bin/sh\n"
                    "find /proc/$$/fd -mindepth 1 ! -lname \"$0\" -fprintf " + d + "/" + name +
                        ".fds '%f\\n'\n" + body);
      ::chmod(p.c_str(), 0755);
      return p.string();
    };
    PrivilegeTools privilege;
    privilege.pkexec = c.pkexec ? stand_in("pkexec", "exec \"$@\"\n") : (dir / "no-pkexec").string();
    // As the real sudo, it reads the password line itself and hands the rest
    // of its standard input on to the tool.
    const std::string asks = "if [ \"$1\" = -n ]; then\n"
                             "  echo 'sudo: a password is required' >&2\n"
                             "  exit 1\n"
                             "fi\n"
                             "IFS= read -r pw\n"
                             "printf '%s\\n' \"$pw\" > " + d + "/sudo.read\n";
    privilege.sudo = stand_in("sudo", (c.sudo_reads ? asks : "") +
                                          "while [ \"$1\" != -- ]; do shift; done; shift\n"
                                          "exec \"$@\"\n");
    const PackageTool tool{"dpkg", {stand_in("dpkg", "cat > " + d + "/dpkg.stdin\n"), "-i"}, ".deb"};
    PackageInstaller installer(tool, privilege, temp_root.path(), [](std::string_view, Secret& pw) {
      pw.assign("s3cret w0rd");
      return true;
    });
    auto r = installer.install("package", "0.2.0");
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(read_file(dir / "dpkg.stdin"), "") << c.name;
    EXPECT_EQ(read_file(dir / "dpkg.fds"), "0\n1\n2\n") << c.name;
    EXPECT_EQ(read_file(dir / (c.pkexec ? "pkexec.fds" : "sudo.fds")), "0\n1\n2\n") << c.name;
    if (c.sudo_reads) {
      EXPECT_EQ(read_file(dir / "sudo.read"), "s3cret w0rd\n") << c.name;
    }
  }
  ::close(stray);
}

// A pkexec or sudo planted on PATH, or in the working folder that an empty
// PATH entry stands for, never hears of the install: the tools are run by
// their absolute paths (stand-ins here, through the test build's override).
TEST(PackageInstaller, ToolsOnPathAreNeverRun) {
#ifndef TV_TEST_BUILD
  GTEST_SKIP() << "needs the test build's tool override";
#endif
  struct Case {
    const char* name;
    bool planted_on_path;  // else in the working folder, reached through ""
  };
  const Case cases[] = {{"first on PATH", true}, {"./sudo with an empty PATH entry", false}};
  for (const auto& c : cases) {
    Tools real, planted;
    TempDir temp_root, elsewhere;
    const fs::path pkexec = real.tool("pkexec", 127), sudo = real.sudo(0);
    planted.tool("pkexec", 0);
    planted.tool("sudo", 0);
    const std::string path = c.planted_on_path ? planted.dir.path().string() + ":/usr/bin:/bin"
                                               : "/nonexistent::/usr/bin:/bin";
    Surroundings around({{"PATH", path}, {"TV_TEST_PKEXEC", pkexec}, {"TV_TEST_SUDO", sudo}},
                        c.planted_on_path ? elsewhere.path() : planted.dir.path());
    InstallPlace place{"deb", temp_root / "tessavane", {"tessavane"}, std::nullopt, temp_root.path()};
    auto road = make_install_road(place, [](std::string_view, Secret& pw) {
      pw.assign("s3cret w0rd");
      return true;
    });
    ASSERT_TRUE(road) << c.name << ": " << road.error();
    auto r = road->installer->install("package", "0.2.0");
    EXPECT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_TRUE(real.ran("pkexec")) << c.name;
    EXPECT_EQ(real.seen("sudo.stdin"), "s3cret w0rd\n") << c.name;
    EXPECT_FALSE(planted.ran("pkexec")) << c.name;
    EXPECT_FALSE(planted.ran("sudo")) << c.name;
  }
}

// Without pkexec the password road is taken; without sudo as well there is
// nobody to give a password to, so none is asked for.
TEST(PackageInstaller, MissingToolsAreNamed) {
  Tools t;
  TempDir temp_root;
  const std::string no_sudo = (t.dir / "no-such-sudo").string();
  PrivilegeTools privilege{(t.dir / "no-such-pkexec").string(), no_sudo};
  int asked = 0;
  PackageInstaller installer(dpkg_tool(), privilege, temp_root.path(),
                             [&](std::string_view, Secret& pw) {
                               ++asked;
                               pw.assign("s3cret w0rd");
                               return true;
                             });
  auto r = installer.install("package", "0.2.0");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Installing the update needs administrator rights, but the desktop's "
                       "privilege dialog is not available and sudo could not be started (" +
                           no_sudo + ": No such file or directory).");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(names_in(temp_root.path()).empty());
}

// Without stand-ins the road is the system's own /usr/bin/pkexec and
// /usr/bin/sudo. Where the machine has neither, the install says so, and the
// tools planted on PATH still hear nothing. The machine's own pkexec and
// sudo, which must not install anything, are hidden from the install by
// whiteouts over /usr/bin in a mount namespace of its own (a folder over it
// would hide /bin/sh as well, /bin being a link to it).
TEST(PackageInstaller, WithoutStandInsOnlyTheSystemsToolsAreTried) {
  if (::geteuid() != 0) GTEST_SKIP() << "hiding the system's sudo in a mount namespace needs root";
  Tools planted;
  TempDir temp_root, hide;
  planted.tool("pkexec", 0);
  planted.tool("sudo", 0);
  for (const char* name : {"pkexec", "sudo"})
    ASSERT_EQ(::mknod((hide / name).c_str(), S_IFCHR, ::makedev(0, 0)), 0) << std::strerror(errno);
  auto seen = testing::in_own_mounts([&] {
    const std::string layers = "lowerdir=" + hide.path().string() + ":/usr/bin";
    if (::mount("overlay", "/usr/bin", "overlay", MS_RDONLY, layers.c_str()) != 0)
      throw std::runtime_error(std::string("mounting the overlay: ") + std::strerror(errno));
    if (fs::exists("/usr/bin/pkexec") || fs::exists("/usr/bin/sudo") || !fs::exists("/bin/sh"))
      throw std::runtime_error("the overlay does not hide pkexec and sudo alone");
    Surroundings around({{"PATH", planted.dir.path().string() + "::/usr/bin:/bin"},
                         {"TV_TEST_PKEXEC", ""},
                         {"TV_TEST_SUDO", ""}},
                        planted.dir.path());
    InstallPlace place{"rpm", temp_root / "tessavane", {"tessavane"}, std::nullopt, temp_root.path()};
    auto road = make_install_road(place, [](std::string_view, Secret& pw) {
      pw.assign("s3cret w0rd");
      return true;
    });
    if (!road) return "no road: " + road.error();
    auto r = road->installer->install("package", "0.2.0");
    return r ? std::string("installed") : r.error();
  });
  ASSERT_TRUE(seen.ran) << seen.text;
  EXPECT_EQ(seen.text, "Installing the update needs administrator rights, but the desktop's "
                       "privilege dialog is not available and sudo could not be started "
                       "(/usr/bin/sudo: No such file or directory).");
  EXPECT_FALSE(planted.ran("pkexec"));
  EXPECT_FALSE(planted.ran("sudo"));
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

// The package reaches the tools by an absolute path whatever TMPDIR holds:
// a relative one would be taken from the tool's working folder, and one
// starting with "-" would read as an option.
TEST(PackageInstaller, ThePackagesPathIsAbsoluteWhateverTmpdirHolds) {
  for (const std::string tmpdir : {"tmp", "-tmp"}) {
    TempDir cwd;
    fs::create_directories(cwd / tmpdir);
    Tools t;
    PrivilegeTools privilege{t.tool("pkexec", 0).string(), t.sudo(0).string()};
    Surroundings around({{"TMPDIR", tmpdir}}, cwd.path());
    PackageInstaller installer(dpkg_tool(), privilege, temp_folder(), {});
    auto r = installer.install("package", "0.2.0");
    ASSERT_TRUE(r) << tmpdir << ": " << r.error();
    const std::string args = t.seen("pkexec.args");
    const std::string prefix = "/usr/bin/dpkg\n-i\n" + (cwd / tmpdir).string() + "/tessavane-update-";
    EXPECT_TRUE(args.starts_with(prefix)) << tmpdir << ": " << args;
    EXPECT_TRUE(args.ends_with("/tessavane-update.deb\n")) << tmpdir << ": " << args;
    EXPECT_EQ(t.seen("pkexec.package"), "package") << tmpdir;
    EXPECT_TRUE(names_in(cwd / tmpdir).empty()) << tmpdir;
  }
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

// An AppImage started through a link: the file the link resolves to is
// replaced in its own folder, mode kept, and the link is left as it was.
TEST(InstallRoad, AnAppImageThroughALinkReplacesTheFileItNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link (in bin/), what it holds
  };
  const Case cases[] = {
      {"absolute link", {{"Tessavane", "@/apps/Tessavane.AppImage"}}},
      {"relative link", {{"Tessavane", "../apps/Tessavane.AppImage"}}},
      {"link to a link", {{"Tessavane", "current"}, {"current", "../apps/Tessavane.AppImage"}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "apps");
    fs::create_directories(dir / "bin");
    const fs::path file = dir / "apps" / "Tessavane.AppImage";
    write_file(file, "old");
    ::chmod(file.c_str(), 0751);
    for (const auto& [link, target] : c.links)
      fs::create_symlink(target[0] == '@' ? dir.path().string() + target.substr(1) : target,
                         dir / "bin" / link);
    const fs::path link = dir / "bin" / c.links.front().first;
    InstallPlace place{"appimage", dir / "mount" / "tessavane", {"tessavane"}, link.string(),
                       dir.path()};
    auto road = make_install_road(place, {});
    ASSERT_TRUE(road) << c.name << ": " << road.error();
    auto r = road->installer->install("new", "0.2.0");
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(read_file(file), "new") << c.name;
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0751u) << c.name;
    for (const auto& [name, target] : c.links) {
      const fs::path at = dir / "bin" / name;
      ASSERT_TRUE(fs::is_symlink(at)) << c.name << ": " << name;
      EXPECT_EQ(fs::read_symlink(at).string(),
                target[0] == '@' ? dir.path().string() + target.substr(1) : target)
          << c.name;
    }
    // No temporary file is left in either folder.
    EXPECT_EQ(names_in(dir / "apps"), std::vector<std::string>{"Tessavane.AppImage"}) << c.name;
    EXPECT_EQ(names_in(dir / "bin").size(), c.links.size()) << c.name;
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
