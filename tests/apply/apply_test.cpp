/*
 * Tests apply_lines and apply_config against a scripted FakePort. They cover the exact command
 * order (backup read, configure terminal, the lines, end, then copy when saving), the time-outs
 * and confirmation flags, the result fields and their JSON, rejections and optional settings, and
 * runner errors. They also cover the backup rules (a real configuration first, names from prompt
 * and stamp, no overwriting, private modes, FAT) and dialect handling. Each test works in its own
 * temporary folder, which the fixture clears before and after.
 */
#include "apply/apply.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "apply/fake_port.hpp"
#include "config/render.hpp"

namespace tv::apply {
namespace {

using testing::FakePort;

// Uses CRLF line ends on purpose: the backup tests compare the saved file with this text byte for
// byte.
const std::string kRunning =
    "Building configuration...\r\n\r\nhostname core-sw1\r\n!\r\ninterface vlan 1\r\n";

class Apply : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and different tests out of each other's
    // folders. remove_all then clears leftovers from an earlier run.
    dir_ = std::filesystem::temp_directory_path() /
           ("tv-apply-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    // Every apply starts by reading the running configuration, so without this answer no test
    // would get past the backup.
    port_.answers["show running-config"] = kRunning;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The fixed default stamp makes the backup file names predictable. The folder callback always
  // hands back dir_.
  Result<ApplyResult> run(const std::vector<std::string>& lines, bool save,
                          std::string_view stamp = "20261216-0300") {
    return apply_lines(port_, lines, save, stamp,
                       [this]() -> Result<std::filesystem::path> { return dir_; });
  }
  std::vector<std::filesystem::path> backups() const {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(dir_ / "backups"))
      for (const auto& e : std::filesystem::directory_iterator(dir_ / "backups"))
        out.push_back(e.path());
    // directory_iterator gives no set order, so the list is sorted before tests index into it.
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Binary mode keeps the CR bytes, so the comparison with kRunning is exact.
    return {std::istreambuf_iterator<char>(in), {}};
  }

  FakePort port_;
  std::filesystem::path dir_;
};

const std::vector<std::string> kFive = {"hostname core-sw1", "vlan 20", "vlan 30", "vlan 40",
                                        "vlan 50"};

TEST_F(Apply, SendsEveryLineThenEndThenCopy) {
  port_.answers["copy running-config startup-config"] = "Copy succeeded\r\n";
  // The line starting with "!" is neither sent nor counted, which is why sent and total are 2 and
  // not 3.
  auto r = run({"! SG300: comment", "hostname core-sw1", "vlan 20"}, true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(port_.commands(),
            (std::vector<std::string>{"show running-config", "configure terminal",
                                      "hostname core-sw1", "vlan 20", "end",
                                      "copy running-config startup-config"}));
  // Time-outs and answer flags per command.
  const std::pair<long, bool> expected[] = {{120000, false}, {60000, false}, {60000, true},
                                            {60000, true},   {60000, false}, {90000, true}};
  // The pairs line up with the six commands checked above. Configuration lines and copy answer
  // confirmations; show, configure terminal and end do not.
  for (std::size_t i = 0; i < port_.sent.size(); ++i) {
    EXPECT_EQ(port_.sent[i].timeout.count(), expected[i].first) << port_.sent[i].command;
    EXPECT_EQ(port_.sent[i].answer_confirmations, expected[i].second) << port_.sent[i].command;
  }
  EXPECT_EQ(r->sent, 2u);
  EXPECT_EQ(r->total, 2u);
  EXPECT_TRUE(r->saved);
  EXPECT_FALSE(r->failed_command);
  auto files = backups();
  ASSERT_EQ(files.size(), 1u);
  // The name is the prompt without "#", then "_before-write_", then the stamp and ".txt".
  EXPECT_EQ(files[0].filename(), "core-sw1_before-write_20261216-0300.txt");
  EXPECT_EQ(r->backup_path, files[0].string());
  EXPECT_EQ(slurp(files[0]), kRunning);
  // The JSON keys keep this order, and empty fields come out as null or [].
  EXPECT_EQ(to_json(*r).dump(),
            R"({"backupPath":")" + files[0].string() +
                R"(","sent":2,"total":2,"failedCommand":null,"error":null,"saved":true,"skipped":[]})");
}

TEST_F(Apply, Rejections) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool save;
    std::map<std::string, std::string> answers;
    std::vector<std::string> commands;  // after the backup read
    // Counts lines that were accepted or skipped as optional, not a rejected one. In the first
    // case, hostname and vlan 20 make 2.
    std::size_t sent;
    std::optional<std::string> failed;
    std::optional<std::string> error;
    bool saved;
    // Each entry is the line and the switch's message without its "% " mark or line end, joined by
    // ": ".
    std::vector<std::string> skipped;
  };
  // A rejected configuration line still gets end, but copy is dropped, so saved is false even with
  // save set. A rejected configure terminal sends nothing further, not even end. A comment-only
  // document still sends configure terminal, end and copy.
  const Case cases[] = {
      {"third of five rejected",
       kFive,
       true,
       {{"vlan 30", "  % Invalid input detected\r\n"}},
       {"configure terminal", "hostname core-sw1", "vlan 20", "vlan 30", "end"},
       2,
       "vlan 30",
       "Invalid input detected",
       false,
       {}},
      {"optional setting rejected goes on",
       {"no eee enable", "vlan 20"},
       false,
       {{"no eee enable", "% Unrecognized command\r\n"}},
       {"configure terminal", "no eee enable", "vlan 20", "end"},
       2,
       std::nullopt,
       std::nullopt,
       false,
       {"no eee enable: Unrecognized command"}},
      {"configure terminal rejected: no end",
       kFive,
       true,
       {{"configure terminal", "% Access denied\r\n"}},
       {"configure terminal"},
       0,
       "configure terminal",
       "Access denied",
       false,
       {}},
      {"copy rejected",
       {"vlan 20"},
       true,
       {{"copy running-config startup-config", "% Flash full\r\n"}},
       {"configure terminal", "vlan 20", "end", "copy running-config startup-config"},
       1,
       "copy running-config startup-config",
       "Flash full",
       false,
       {}},
      {"per-VLAN querier is not optional",
       {"ip igmp snooping vlan 20 querier", "vlan 30"},
       false,
       {{"ip igmp snooping vlan 20 querier", "% bad\r\n"}},
       {"configure terminal", "ip igmp snooping vlan 20 querier", "end"},
       0,
       "ip igmp snooping vlan 20 querier",
       "bad",
       false,
       {}},
      {"empty document",
       {"! SG300 comment only"},
       true,
       {},
       {"configure terminal", "end", "copy running-config startup-config"},
       0,
       std::nullopt,
       std::nullopt,
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port_.sent.clear();
    port_.answers = c.answers;
    // Replacing answers wipes the backup answer, so it is put back for each case.
    port_.answers["show running-config"] = kRunning;
    auto r = run(c.lines, c.save);
    ASSERT_TRUE(r.ok()) << r.error();
    auto sent = port_.commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "show running-config");
    // The backup read is checked separately and dropped before comparing with the case's list.
    sent.erase(sent.begin());
    EXPECT_EQ(sent, c.commands);
    EXPECT_EQ(r->sent, c.sent);
    EXPECT_EQ(r->failed_command, c.failed);
    EXPECT_EQ(r->error, c.error);
    EXPECT_EQ(r->saved, c.saved);
    EXPECT_EQ(r->skipped, c.skipped);
  }
}

TEST_F(Apply, RunnerErrorsFailTheWholeCommand) {
  struct Case {
    const char* failing;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"show running-config", {"show running-config"}},
      {"configure terminal", {"show running-config", "configure terminal"}},
      {"vlan 20", {"show running-config", "configure terminal", "hostname core-sw1", "vlan 20"}},
      {"end", {"show running-config", "configure terminal", "hostname core-sw1", "vlan 20",
               "vlan 30", "vlan 40", "vlan 50", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    port_.sent.clear();
    // An error from the port itself, unlike a rejection in the output, fails the whole call. Its
    // text comes back verbatim, and nothing after the failing command is sent, end included.
    port_.failures = {{c.failing, "Timed out waiting for the switch to finish `x`."}};
    auto r = run(kFive, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Timed out waiting for the switch to finish `x`.");
    EXPECT_EQ(port_.commands(), c.commands);
  }
}

TEST_F(Apply, NothingIsSentWithoutARealBackup) {
  // Empty output, blank lines and output that looks like a switch error all count as no
  // configuration. Only the show command goes out, and no backup file is written.
  for (const char* running : {"", "  \r\n\r\n", "\r\n% Unrecognized command\r\n",
                              "Error: not allowed\r\n"}) {
    SCOPED_TRACE(running);
    port_.sent.clear();
    port_.answers["show running-config"] = running;
    auto r = run(kFive, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "The switch did not return its running configuration, so nothing was sent.");
    EXPECT_EQ(port_.commands(), (std::vector<std::string>{"show running-config"}));
    EXPECT_TRUE(backups().empty());
  }
}

TEST_F(Apply, BackupsAreNeverReplacedAndArePrivate) {
  // All three runs use the same stamp. The first keeps the plain name, the second gets "-2", and
  // neither earlier file is overwritten.
  ASSERT_TRUE(run({"vlan 20"}, false).ok());
  port_.answers["show running-config"] = "hostname second\r\n";
  auto second = run({"vlan 20"}, false);
  ASSERT_TRUE(second.ok());
  port_.answers["show running-config"] = "hostname third\r\n";
  auto third = run({"vlan 20"}, false);
  ASSERT_TRUE(third.ok());
  auto files = backups();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(slurp(dir_ / "backups" / "core-sw1_before-write_20261216-0300.txt"), kRunning);
  EXPECT_EQ(second->backup_path,
            (dir_ / "backups" / "core-sw1_before-write_20261216-0300-2.txt").string());
  EXPECT_EQ(slurp(second->backup_path), "hostname second\r\n");
  EXPECT_EQ(slurp(third->backup_path), "hostname third\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "backups").c_str(), &st), 0);
  // The backups folder is owner-only (0700) and each backup file is owner read-write only (0600).
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(third->backup_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A data folder on FAT, which has no hard links: a real FAT image, mounted
// through FUSE.
TEST_F(Apply, BackupsOnAFileSystemWithoutHardLinks) {
  // Skipped where FUSE is not available to this user.
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  const auto image = dir_.string() + ".fat";
  std::filesystem::create_directories(dir_);
  ASSERT_EQ(std::system(("mkfs.fat -C " + image + " 2048 >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("fusefat -o rw+ " + image + " " + dir_.string() + " >/dev/null").c_str()), 0);
  // The destructor runs when the test leaves this scope, including through a failed ASSERT, so the
  // mount and the image file are always cleaned up.
  struct Unmount {
    std::string mount, image;
    ~Unmount() {
      [[maybe_unused]] int rc = std::system(("umount " + mount).c_str());
      std::filesystem::remove(image);
    }
  } unmount{dir_.string(), image};
  std::ofstream(dir_ / "probe") << "x";
  // Proves the mounted folder really refuses hard links before any backup is written there.
  ASSERT_NE(::link((dir_ / "probe").c_str(), (dir_ / "probe2").c_str()), 0) << "has hard links";
  std::filesystem::remove(dir_ / "probe");

  auto first = run({"vlan 20"}, false);
  ASSERT_TRUE(first.ok()) << first.error();
  port_.answers["show running-config"] = "hostname second\r\n";
  auto second = run({"vlan 20"}, false);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(first->backup_path,
            (dir_ / "backups" / "core-sw1_before-write_20261216-0300.txt").string());
  EXPECT_EQ(second->backup_path,
            (dir_ / "backups" / "core-sw1_before-write_20261216-0300-2.txt").string());
  EXPECT_EQ(slurp(first->backup_path), kRunning);
  EXPECT_EQ(slurp(second->backup_path), "hostname second\r\n");
  // Exactly two files means a backup write on this file system leaves nothing extra in the folder.
  EXPECT_EQ(backups().size(), 2u);  // no temporary file left behind
}

TEST_F(Apply, StampAndPromptAreFiltered) {
  struct Case {
    const char* prompt;
    const char* stamp;
    const char* name;
  };
  // The cases show the filtering. "#", "(", ")", spaces, "/" and "." are dropped, and so are the
  // bytes of "é". So "../../etc/x" becomes "etcx" and cannot leave the backups folder, and a
  // prompt made only of dropped characters leaves the name starting with "_".
  const Case cases[] = {
      {"core-sw1#", "20261216-0300", "core-sw1_before-write_20261216-0300.txt"},
      {"sw(config)#", "../../etc/x", "swconfig_before-write_etcx.txt"},
      {"#>()", "2026/12", "_before-write_202612.txt"},
      {"Sw\xC3\xA9 1#", "a b", "Sw1_before-write_ab.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    FakePort port(config::Dialect::cisco_sg300, c.prompt);
    port.answers["show running-config"] = kRunning;
    // The line list is empty, so the name is the only thing under test.
    auto r = apply_lines(port, {}, false, c.stamp,
                         [this]() -> Result<std::filesystem::path> { return dir_; });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(std::filesystem::path(r->backup_path), dir_ / "backups" / c.name);
  }
}

TEST_F(Apply, FolderErrorsStopBeforeSending) {
  // A file where the backups folder should be.
  std::filesystem::create_directories(dir_);
  // A plain file named backups makes folder creation fail. The backup read has already gone out,
  // but nothing after it.
  std::ofstream(dir_ / "backups") << "x";
  auto r = run(kFive, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not create the backup folder: Not a directory (os error 20)");
  EXPECT_EQ(port_.commands(), (std::vector<std::string>{"show running-config"}));

  // An error from the folder callback comes back as it is.
  auto no_dir = apply_lines(port_, kFive, false, "s",
                            []() -> Result<std::filesystem::path> { return err("No home."); });
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error(), "No home.");
}

TEST_F(Apply, ReadOnlyDialectSendsNothingAndWritesNoBackup) {
  FakePort port(config::Dialect::aruba_aos_s, "HP-2530#");
  auto doc = config::parse_net_config(json::Json::parse(R"({"vlans": [{"id": 20}]})"));
  ASSERT_TRUE(doc.ok());
  // apply_config refuses a read-only dialect before any command, even the backup read, so nothing
  // is sent and no backup is written.
  auto r = apply_config(port, *doc, true, "s",
                        [this]() -> Result<std::filesystem::path> { return dir_; });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Writing configuration is available for Cisco Catalyst 1300, CBS and SG300/SG350 so far. "
            "Other switches are read-only for now.");
  EXPECT_TRUE(port.sent.empty());
  EXPECT_TRUE(backups().empty());
}

TEST_F(Apply, RendersForThePortsDialect) {
  // Routing, the port prefix and the queue numbers differ between SG300 and
  // the other Cisco dialects.
  auto doc = config::parse_net_config(json::Json::parse(R"({
    "device": {"hostname": "core-sw1"},
    "global": {"ipRouting": true},
    "vlans": [{"id": 20, "name": "Dante"}],
    "qos": {"dscpToQueue": {"46": 4}},
    "ports": [{"range": "1-2", "mode": "access", "vlan": 20}]
  })"));
  ASSERT_TRUE(doc.ok());
  // CBS and CBS Lite send ip routing, map DSCP 46 to queue 8 and use the gi1/0 prefix. SG300 drops
  // routing, maps to queue 4 and uses gi1/1.
  const std::vector<std::string> cbs = {
      "show running-config", "configure terminal", "hostname core-sw1", "ip routing",
      "vlan database", "vlan 20", "exit", "interface vlan 20", "name Dante", "exit", "qos basic",
      "qos trust dscp", "qos map dscp-queue 46 to 8", "interface range gi1/0/1-2",
      "switchport mode access", "switchport access vlan 20", "exit", "end"};
  struct Case {
    config::Dialect dialect;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {config::Dialect::cisco_cbs, cbs},
      {config::Dialect::cisco_cbs_lite, cbs},
      // The routing comment stays in the preview and is not sent.
      {config::Dialect::cisco_sg300,
       {"show running-config", "configure terminal", "hostname core-sw1", "vlan database",
        "vlan 20", "exit", "interface vlan 20", "name Dante", "exit", "qos basic",
        "qos trust dscp", "qos map dscp-queue 46 to 4", "interface range gi1/1/1-2",
        "switchport mode access", "switchport access vlan 20", "exit", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(config::dialect_id(c.dialect)));
    FakePort port(c.dialect);
    port.answers["show running-config"] = kRunning;
    auto r = apply_config(port, *doc, false, "s",
                          [this]() -> Result<std::filesystem::path> { return dir_; });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(port.commands(), c.commands);
    // The 3 subtracted are show running-config, configure terminal and end; save is false, so no
    // copy is sent. SG300's routing comment is not counted either.
    EXPECT_EQ(r->total, c.commands.size() - 3);
    EXPECT_EQ(r->sent, c.commands.size() - 3);
  }

  auto bad = config::parse_net_config(json::Json::parse(R"({"vlans": [{"id": 5000}]})"));
  ASSERT_TRUE(bad.ok());
  port_.sent.clear();
  // A VLAN id of 5000 is refused while rendering, before anything is sent, including the backup
  // read.
  auto refused = apply_config(port_, *bad, false, "s",
                              [this]() -> Result<std::filesystem::path> { return dir_; });
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(port_.sent.empty());
}

TEST(OptionalSettings, Recognised) {
  struct Case {
    const char* line;
    bool optional;
  };
  // Matching is on the exact line. A trailing space or a VLAN in the querier line makes it
  // required, and so do the bare words green-ethernet and eee. A doubled "no" is still accepted.
  const Case cases[] = {
      {"green-ethernet energy-detect", true},
      {"no green-ethernet short-reach", true},
      {"no no eee enable", true},
      {"eee enable", true},
      {"ip ssh password-auth", true},
      {"no ip ssh password-auth", true},
      {"ip igmp snooping querier", true},
      {"ip igmp snooping querier ", false},
      {"ip igmp snooping vlan 20 querier", false},
      {"green-ethernet", false},
      {"eee", false},
      {"ip ssh server", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_optional_setting(c.line), c.optional) << c.line;
}

}  // namespace
}  // namespace tv::apply
