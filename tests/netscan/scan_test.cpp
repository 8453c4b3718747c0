// The scan against fake `ping` and `arp` programs put first on PATH: they
// record their arguments, how many run at once and which descriptors they
// got, and answer with a recorded `arp -a` listing.

#include "netscan/scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "drivers/tokens.hpp"
#include "source_dir.hpp"

namespace tv::netscan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Surrounding whitespace, including a no-break space, is trimmed. Whitespace before the slash is
// not, and neither is a leading zero in an octet. A bare address takes /24, and only /22 to /30 is
// accepted.
TEST(Cidr, AcceptedAndRefused) {
  struct Case {
    const char* in;
    const char* error;  // nullptr: accepted
    // Checked only for accepted inputs.
    std::uint8_t prefix;
  } cases[] = {
      {"10.10.20.0/24", nullptr, 24},
      {"10.10.20.77/24", nullptr, 24},
      {"10.10.20.5", nullptr, 24},
      {"  10.10.20.0/24  ", nullptr, 24},
      {"\u00a010.10.20.0/24\t", nullptr, 24},
      {"10.10.20.0/+24", nullptr, 24},
      {"10.10.20.0/024", nullptr, 24},
      {"10.10.20.0/22", nullptr, 22},
      {"10.10.20.0/30", nullptr, 30},
      {"10.10.20.0 /24", "`10.10.20.0 ` is not an IPv4 address", 0},
      {"10.10.20/24", "`10.10.20` is not an IPv4 address", 0},
      {"010.10.20.0/24", "`010.10.20.0` is not an IPv4 address", 0},
      {"abc/99", "`abc` is not an IPv4 address", 0},
      {"(10.10.20.0)/24", "`(10.10.20.0)` is not an IPv4 address", 0},
      {"", "`` is not an IPv4 address", 0},
      {"10.10.20.0/21", "Pick a subnet between /22 and /30.", 0},
      {"10.10.20.0/31", "Pick a subnet between /22 and /30.", 0},
      {"10.10.20.0/0", "Pick a subnet between /22 and /30.", 0},
      {"10.10.20.0/255", "Pick a subnet between /22 and /30.", 0},
      {"10.10.20.0/256", "`256` is not a prefix length", 0},
      {"10.10.20.0/x", "`x` is not a prefix length", 0},
      {"10.10.20.0/-24", "`-24` is not a prefix length", 0},
      {"10.10.20.0/", "`` is not a prefix length", 0},
      {"10.10.20.0/24/1", "`24/1` is not a prefix length", 0},
      {"10.10.20.0/4294967320", "`4294967320` is not a prefix length", 0},
  };
  for (const auto& c : cases) {
    auto r = parse_cidr(c.in);
    if (c.error) {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error(), c.error) << c.in;
    } else {
      ASSERT_TRUE(r) << c.in << ": " << r.error();
      EXPECT_EQ(r->prefix, c.prefix) << c.in;
    }
  }
}

std::string ip(std::uint32_t a) { return drivers::format_ipv4(a); }

TEST(Cidr, HostsLieStrictlyInsideTheSubnet) {
  auto h24 = host_list(*parse_cidr("10.10.20.77/24"));
  ASSERT_EQ(h24.size(), 254u);
  EXPECT_EQ(ip(h24.front()), "10.10.20.1");
  EXPECT_EQ(ip(h24.back()), "10.10.20.254");
  EXPECT_TRUE(std::is_sorted(h24.begin(), h24.end()));
  auto h30 = host_list(*parse_cidr("10.10.20.0/30"));
  ASSERT_EQ(h30.size(), 2u);
  EXPECT_EQ(ip(h30[0]), "10.10.20.1");
  EXPECT_EQ(ip(h30[1]), "10.10.20.2");
  auto h22 = host_list(*parse_cidr("10.10.21.9/22"));
  ASSERT_EQ(h22.size(), 1022u);
  EXPECT_EQ(ip(h22.front()), "10.10.20.1");
  EXPECT_EQ(ip(h22.back()), "10.10.23.254");
  auto top = host_list(*parse_cidr("255.255.255.255/30"));
  EXPECT_EQ(ip(top.back()), "255.255.255.254");

  // in_subnet, unlike host_list, counts the network and broadcast addresses as inside.
  auto s = *parse_cidr("10.10.20.5/24");
  EXPECT_TRUE(in_subnet(*drivers::parse_ipv4("10.10.20.0"), s));
  EXPECT_TRUE(in_subnet(*drivers::parse_ipv4("10.10.20.255"), s));
  EXPECT_FALSE(in_subnet(*drivers::parse_ipv4("10.10.21.1"), s));
}

// A scratch folder with the fake programs, PATH pointing at it.
class FakePrograms : public ::testing::Test {
 protected:
  // "both", "ping-only" and "arp-only" are the PATH variants. "run" holds one marker per running
  // ping, and "fds" holds the descriptor listings.
  void SetUp() override {
    char tmpl[] = "/tmp/tv-netscan-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "both");
    fs::create_directories(dir_ / "ping-only");
    fs::create_directories(dir_ / "arp-only");
    fs::create_directories(dir_ / "run");
    fs::create_directories(dir_ / "fds");
    // Each ping logs its arguments, then leaves a marker named by its PID. It writes how many
    // markers exist and holds for 0.1 s, so overlapping runs show up in running.log. "quick" skips
    // all of this; "fds" also lists the process's open descriptors.
    const std::string ping =
        "#!/bin/sh\n"
        "d=\"$TV_FAKE_DIR\"\n"
        "echo \"$*\" >> \"$d/ping.log\"\n"
        "[ \"$TV_FAKE_PING\" = quick ] && exit 0\n"
        ": > \"$d/run/$$\"\n"
        "ls \"$d/run\" | wc -l >> \"$d/running.log\"\n"
        "[ \"$TV_FAKE_PING\" = fds ] && ls -l /proc/$$/fd > \"$d/fds/$$\" 2>&1\n"
        "sleep 0.1\n"
        "rm -f \"$d/run/$$\"\n";
    // Logging $0 records which arp path was run. "hang" never answers, and "noisy" floods stderr;
    // every mode then prints the stored listing.
    const std::string arp =
        "#!/bin/sh\n"
        "d=\"$TV_FAKE_DIR\"\n"
        "echo \"$0 $*\" >> \"$d/arp.log\"\n"
        "case \"$TV_FAKE_ARP\" in\n"
        "  hang) exec sleep 30 ;;\n"
        // More than a pipe holds on stderr before a byte on stdout: a
        // reader that drains one pipe at a time would stall here.
        "  noisy) head -c 1000000 /dev/zero >&2 ;;\n"
        "esac\n"
        "cat \"$d/arp.out\"\n";
    write(dir_ / "both/ping", ping, true);
    write(dir_ / "both/arp", arp, true);
    write(dir_ / "ping-only/ping", ping, true);
    write(dir_ / "arp-only/arp", arp, true);
    write(dir_ / "arp.out", arp_listing(), false);
    // Saved for TearDown to restore, since use_path replaces PATH for the whole process.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("TV_FAKE_DIR", dir_.c_str(), 1);
    // Clears any modes a previous test in the process left set.
    unsetenv("TV_FAKE_ARP");
    unsetenv("TV_FAKE_PING");
    use_path("both");
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static std::string arp_listing() {
    std::ifstream in(fs::path(tv::testing::source_dir()) /
                     "tests/fixtures/captures/ntc-templates/linux/arp_-a/linux_arp_a.raw");
    std::stringstream s;
    s << in.rdbuf();
    return s.str() +
           "? (10.10.20.7) at 00:11:22:33:44:07 [ether] on eth0\n"
           "? (10.10.21.7) at 00:11:22:33:44:17 [ether] on eth0\n"
           "? (10.10.20.9) at <incomplete> on eth0\n"
           "host.lan (10.10.20.200) at 00:11:22:33:44:c8 [ether] on eth0\n"
           "? (10.10.20.7) at 00:11:22:33:44:07 [ether] on eth1\n";
  }

  // PATH holds only the chosen fake folder and the basic tools the fakes use.
  void use_path(const std::string& sub) {
    std::string path = (dir_ / sub).string() + ":/usr/bin:/bin";
    setenv("PATH", path.c_str(), 1);
  }

  static void write(const fs::path& p, const std::string& text, bool exec) {
    std::ofstream(p) << text;
    // Scripts need the execute bit to be found on PATH and run.
    if (exec) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  std::vector<std::string> lines(const std::string& name) const {
    // A log that was never written opens as a failed stream and yields no lines.
    std::ifstream in(dir_ / name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  fs::path dir_;
  std::string old_path_;
};

const std::vector<std::string> in_subnet_ips = {"10.10.20.7", "10.10.20.200", "10.10.20.7"};

std::vector<std::string> ips(const std::vector<drivers::ArpEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.ip);
  return out;
}

TEST_F(FakePrograms, PingsEveryHostAtMost64AtOnceThenReadsTheCache) {
  auto r = scan_subnet("10.10.20.77/24");
  ASSERT_TRUE(r) << r.error();
  // Only the subnet's complete entries, in the listing's order, duplicates kept.
  EXPECT_EQ(ips(*r), in_subnet_ips);
  EXPECT_EQ((*r)[0], (drivers::ArpEntry{"10.10.20.7", "00:11:22:33:44:07", {}, "eth0"}));
  EXPECT_EQ((*r)[2].interface, "eth1");

  auto pinged = lines("ping.log");
  ASSERT_EQ(pinged.size(), 254u);
  // Compared as sets because the pings run concurrently and log in any order.
  std::set<std::string> want, got(pinged.begin(), pinged.end());
  for (int i = 1; i <= 254; ++i) want.insert("-c 1 -W 1 10.10.20." + std::to_string(i));
  EXPECT_EQ(got, want);

  int most = 0;
  for (const auto& l : lines("running.log")) most = std::max(most, std::stoi(l));
  EXPECT_LE(most, 64);
  // At least two pings overlapped, so they ran concurrently and not one after another.
  EXPECT_GE(most, 2);
  EXPECT_EQ(lines("arp.log").size(), 1u);
  // Without -n, every entry's name is looked up: minutes on a network without DNS.
  EXPECT_TRUE(lines("arp.log")[0].ends_with(" -an")) << lines("arp.log")[0];
}

TEST_F(FakePrograms, ChildrenGetNoDescriptorOfOurs) {
  // A descriptor opened without close-on-exec, as a library might.
  setenv("TV_FAKE_PING", "fds", 1);
  // Placed on descriptor 77 through dup2, whose copy never has close-on-exec set.
  int leaked = open((dir_ / "arp.out").c_str(), O_RDONLY);
  ASSERT_GE(leaked, 0);
  ASSERT_GE(dup2(leaked, 77), 0);
  auto r = scan_subnet("10.10.20.0/30");
  close(77);
  close(leaked);
  ASSERT_TRUE(r) << r.error();
  std::size_t listings = 0;
  for (const auto& f : fs::directory_iterator(dir_ / "fds")) {
    ++listings;
    std::ifstream in(f.path());
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str().find("arp.out"), std::string::npos) << s.str();
    EXPECT_NE(s.str().find(" 0 -> /dev/null"), std::string::npos) << s.str();
  }
  // A /30 has two hosts, so two pings each wrote one listing.
  EXPECT_EQ(listings, 2u);
}

TEST_F(FakePrograms, DrainsBothOutputsTogether) {
  setenv("TV_FAKE_ARP", "noisy", 1);
  setenv("TV_FAKE_PING", "quick", 1);
  ScanOptions o;
  // The deadline is generous, so success shows that the stderr flood did not stall the read of
  // stdout.
  o.arp_deadline = 20s;
  auto r = scan_subnet("10.10.20.0/24", o);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ips(*r), in_subnet_ips);
}

TEST_F(FakePrograms, WithoutPingTheCacheIsStillRead) {
  use_path("arp-only");
  auto r = scan_subnet("10.10.20.0/24");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ips(*r), in_subnet_ips);
}

TEST_F(FakePrograms, ArpOffThePathFallsBack) {
  use_path("ping-only");
  setenv("TV_FAKE_PING", "quick", 1);
  ScanOptions o;
  o.arp_fallback = (dir_ / "arp-only/arp").string();
  auto r = scan_subnet("10.10.20.0/24", o);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ips(*r), in_subnet_ips);
  // The fake arp logs its $0, which shows the fallback path itself was run with -an.
  EXPECT_EQ(lines("arp.log").at(0), o.arp_fallback + " -an");

  o.arp_fallback = (dir_ / "nowhere/arp").string();
  auto missing = scan_subnet("10.10.20.0/24", o);
  ASSERT_FALSE(missing);
  // The fallback's error text ends with the system's message for the missing file.
  EXPECT_EQ(missing.error(), "Could not read the ARP cache: No such file or directory");
}

TEST_F(FakePrograms, AStalledArpFailsAtItsDeadline) {
  setenv("TV_FAKE_ARP", "hang", 1);
  ScanOptions o;
  o.arp_deadline = 500ms;
  auto start = std::chrono::steady_clock::now();
  auto r = scan_subnet("10.10.20.0/30", o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Could not read the ARP cache: arp gave no answer within 0.5 s");
  // Killed, not waited for: well under the fake's 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_F(FakePrograms, RefusedArgumentsPingNothing) {
  // /21 is outside /22 to /30, so the scan fails before running ping or arp, and neither log
  // exists.
  auto r = scan_subnet("10.10.20.0/21");
  ASSERT_FALSE(r);
  EXPECT_TRUE(lines("ping.log").empty());
  EXPECT_TRUE(lines("arp.log").empty());
}

}  // namespace
}  // namespace tv::netscan
