#include "lib/text_files.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "../updater/own_mounts.hpp"
#include "whole_file_fuse.hpp"

namespace tv::lib {
namespace {

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tv-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) { return (dir_ / name).string(); }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
  }
  // Every name in `folder`, hidden ones too, in order.
  static std::string listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }
  std::filesystem::path dir_;
};

// Runs `f` on a thread of its own and waits for it with a generous deadline,
// so that a call that blocks fails the test instead of hanging it.
template <class F>
auto within_deadline(F f) -> std::optional<decltype(f())> {
  auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
  auto done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
  return done.get();
}

TEST_F(TextFiles, SaveWritesBytesExactlyAndTruncates) {
  auto p = path("out.txt");
  const std::string text = "\xEF\xBB\xBFline1\r\nline2\n";
  ASSERT_TRUE(save_text_file(p, text).ok());
  EXPECT_EQ(slurp(p), text);
  ASSERT_TRUE(save_text_file(p, "").ok());
  EXPECT_EQ(slurp(p), "");
}

TEST_F(TextFiles, SaveHonoursTheUmask) {
  auto p = path("mode.txt");
  mode_t old = ::umask(027);
  auto r = save_text_file(p, "x");
  ::umask(old);
  ASSERT_TRUE(r.ok());
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(TextFiles, SaveIntoMissingFolderNamesPathAndOsError) {
  auto p = path("missing/out.txt");
  auto r = save_text_file(p, "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not save " + p + ": No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(TextFiles, PathWithNulIsRefusedAndTouchesNothing) {
  const std::string p = path("a") + std::string(1, '\0') + "b";
  auto saved = save_text_file(p, "x");
  ASSERT_FALSE(saved.ok());
  // The message shows the NUL as "\0", never the character itself.
  EXPECT_EQ(saved.error(), "Could not save " + path("a") + "\\0b: the path contains a NUL character");
  EXPECT_FALSE(std::filesystem::exists(path("a")));

  put(path("a"), "kept");
  auto read = read_text_file(p);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Could not read " + path("a") + "\\0b: the path contains a NUL character");
  EXPECT_EQ(slurp(path("a")), "kept");
}

TEST_F(TextFiles, ReadKeepsBomAndLineEndings) {
  auto p = path("in.txt");
  put(p, "\xEF\xBB\xBFhostname sw1\r\n");
  auto r = read_text_file(p);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "\xEF\xBB\xBFhostname sw1\r\n");
  put(p, "");
  EXPECT_EQ(*read_text_file(p), "");
}

TEST_F(TextFiles, ReadErrors) {
  auto latin1 = path("latin1.txt");
  put(latin1, "caf\xE9 cr\xE8me");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {latin1, "Could not read " + latin1 + ": stream did not contain valid UTF-8"},
      {path("nope.txt"),
       "Could not read " + path("nope.txt") + ": No such file or directory (os error 2)"},
      {dir_.string(), "Could not read " + dir_.string() + ": Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto r = read_text_file(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
}

// A save that fails leaves the file that was there as it was, and nothing
// beside it: on a full tmpfs of the test's own, where the new text finds no
// room, or where not even a second file can be made.
TEST_F(TextFiles, ASaveThatFindsNoRoomKeepsTheFileAndLeavesNothingBeside) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs in a mount namespace needs root";
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"no room for the text", "size=64k,nr_inodes=16"},
      {"no room for a second file", "size=64k,nr_inodes=2"},
  };
  std::string old_text;
  for (int i = 0; old_text.size() < 16 * 1024; ++i)
    old_text += "interface GigabitEthernet1/0/" + std::to_string(i) + "\n description Bühne\n";
  const std::string new_text(96 * 1024, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto disk = dir_ / "disk";
    std::filesystem::create_directories(disk);
    const std::string p = (disk / "export.json").string();
    auto seen = tv::testing::in_own_mounts([&] {
      if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, c.options) != 0)
        throw std::runtime_error(std::string("mounting a tmpfs: ") + std::strerror(errno));
      put(p, old_text);
      if (slurp(p) != old_text) throw std::runtime_error("the old text does not fit");
      auto r = save_text_file(p, new_text);
      return (r ? std::string("saved") : r.error()) + "\nold text kept: " +
             (slurp(p) == old_text ? "yes" : "no, " + std::to_string(slurp(p).size()) + " bytes") +
             "\nfolder: " + listing(disk);
    });
    ASSERT_TRUE(seen.ran) << seen.text;
    EXPECT_EQ(seen.text, "Could not save " + p + ": No space left on device (os error 28)\n" +
                             "old text kept: yes\nfolder: export.json");
  }
}

// A saved file keeps its permission bits, whatever the umask, and its owner
// and group where the process may give them; the new text is not left beside
// it under another name.
TEST_F(TextFiles, ASavedFileKeepsItsModeAndOwner) {
  struct Case {
    mode_t mode;
    uid_t uid;
    gid_t gid;
  } cases[] = {
      {0600, ::geteuid(), ::getegid()},
      {0640, 1234, 5678},
      {0755, 0, 5678},
      {0604, 4321, 0},
  };
  const bool may_give_away = ::geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(octal(c.mode) + " " + std::to_string(c.uid) + ":" + std::to_string(c.gid));
    const auto folder = dir_ / "kept";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string p = (folder / "sw1.txt").string();
    put(p, "old text, longer than the new\n");
    ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
    if (may_give_away) {
      ASSERT_EQ(::chown(p.c_str(), c.uid, c.gid), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    mode_t old_mask = ::umask(022);
    auto r = save_text_file(p, "hostname sw1\n");
    ::umask(old_mask);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slurp(p), "hostname sw1\n");
    struct stat after {};
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    EXPECT_EQ(octal(after.st_mode & 07777), octal(c.mode));
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(listing(folder), "sw1.txt");
  }
}

// Every open of a file in one folder, held by the kernel until this has
// looked at the file: the mode each file had when it was first opened (for a
// new file, when it was made), by name.
class FirstOpens {
 public:
  explicit FirstOpens(const std::filesystem::path& folder) {
    fan_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fan_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
        ::fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        folder.c_str()) != 0) {
      error_ = std::string("fanotify: ") + std::strerror(errno);
      return;
    }
    watcher_ = std::thread([this] { watch(); });
  }
  // Closing the group lets every open still held go through.
  ~FirstOpens() {
    if (watcher_.joinable()) {
      (void)!::write(stop_[1], "x", 1);
      watcher_.join();
    }
    for (int fd : {fan_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  const std::string& error() const { return error_; }
  std::map<std::string, mode_t> modes() {
    std::lock_guard lock(mu_);
    return modes_;
  }

 private:
  void watch() {
    alignas(fanotify_event_metadata) char buf[4096];
    for (;;) {
      pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      ssize_t n = ::read(fan_, buf, sizeof buf);
      if (n <= 0) continue;
      auto* m = reinterpret_cast<fanotify_event_metadata*>(buf);
      for (; FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n)) {
        if (m->fd < 0) continue;
        struct stat st {};
        std::error_code ec;
        auto name = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(m->fd), ec).filename();
        if (::fstat(m->fd, &st) == 0 && !ec) {
          std::lock_guard lock(mu_);
          modes_.emplace(name, st.st_mode & 07777);
        }
        fanotify_response allow{m->fd, FAN_ALLOW};
        (void)!::write(fan_, &allow, sizeof allow);
        ::close(m->fd);
      }
    }
  }
  int fan_ = -1;
  int stop_[2] = {-1, -1};
  std::string error_;
  std::thread watcher_;
  std::mutex mu_;
  std::map<std::string, mode_t> modes_;
};

// The new text is made in a file that nobody but its owner may read until
// it has the old file's mode, even with no umask at all.
TEST_F(TextFiles, TheNewFileIsTheOwnersAloneUntilItHasTheOldMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "watching opens with fanotify needs root";
  const auto folder = dir_ / "watched";
  std::filesystem::create_directories(folder);
  const std::string p = (folder / "sw1.txt").string();
  put(p, "old");
  ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
  std::map<std::string, mode_t> seen;
  {
    FirstOpens opens(folder);
    ASSERT_EQ(opens.error(), "");
    mode_t old_mask = ::umask(0);
    auto r = within_deadline([&] { return save_text_file(p, "new"); });
    ::umask(old_mask);
    ASSERT_TRUE(r) << "save_text_file did not come back";
    ASSERT_TRUE(r->ok()) << r->error();
    seen = opens.modes();
  }
  EXPECT_EQ(slurp(p), "new");
  seen.erase("sw1.txt");
  ASSERT_EQ(seen.size(), 1u) << "the text was not written to a file beside the old one";
  EXPECT_EQ(seen.begin()->second & 0077, 0u)
      << seen.begin()->first << " was made with mode " << octal(seen.begin()->second);
}

// A symbolic link is saved through: the links stay as they are, and their
// last target, in another folder, gets the text; also where that target
// does not exist yet.
TEST_F(TextFiles, ASymbolicLinkIsSavedThroughToItsLastTarget) {
  const auto a = dir_ / "a", b = dir_ / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  put((b / "target").string(), "old");
  ASSERT_EQ(::chmod((b / "target").c_str(), 0640), 0);
  std::filesystem::create_symlink("target", b / "middle");
  std::filesystem::create_symlink("../b/middle", a / "link");
  std::filesystem::create_symlink("../b/fresh", a / "dangling");

  mode_t old_mask = ::umask(027);
  auto saved = save_text_file((a / "link").string(), "new");
  auto created = save_text_file((a / "dangling").string(), "made");
  ::umask(old_mask);
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(created.ok()) << created.error();

  EXPECT_EQ(std::filesystem::read_symlink(a / "link"), "../b/middle");
  EXPECT_EQ(std::filesystem::read_symlink(b / "middle"), "target");
  EXPECT_EQ(std::filesystem::read_symlink(a / "dangling"), "../b/fresh");
  EXPECT_EQ(slurp((b / "target").string()), "new");
  EXPECT_EQ(slurp((b / "fresh").string()), "made");
  struct stat st {};
  ASSERT_EQ(::stat((b / "target").c_str(), &st), 0);
  EXPECT_EQ(octal(st.st_mode & 0777), "0640");
  ASSERT_EQ(::stat((b / "fresh").c_str(), &st), 0);
  EXPECT_EQ(octal(st.st_mode & 0777), "0640");  // a new file: 0666 less the umask
  EXPECT_EQ(listing(a), "dangling link");
  EXPECT_EQ(listing(b), "fresh middle target");
}

// A file mounted over its own name cannot be replaced by another (the
// rename is refused with EBUSY): it is written in place, and nothing is
// left beside it.
TEST_F(TextFiles, AFileMountedOverItsNameIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting in a mount namespace needs root";
  const auto folder = dir_ / "mounted", source = dir_ / "source";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(source);
  const std::string p = (folder / "sw1.txt").string();
  put(p, "under the mount");
  put((source / "sw1.txt").string(), "old");
  auto seen = tv::testing::in_own_mounts([&] {
    tv::testing::bind_mount(source / "sw1.txt", p);
    auto r = save_text_file(p, "new");
    return (r ? std::string("saved") : r.error()) + "\nreads: " + slurp(p) + "\nfolder: " + listing(folder);
  });
  ASSERT_TRUE(seen.ran) << seen.text;
  EXPECT_EQ(seen.text, "saved\nreads: new\nfolder: sw1.txt");
  EXPECT_EQ(slurp((source / "sw1.txt").string()), "new");
  EXPECT_EQ(slurp(p), "under the mount");
}

// What is not a regular file is refused before a byte is read or written:
// a FIFO would block the window's thread, /dev/zero would fill the memory.
TEST_F(TextFiles, OnlyRegularFilesAreReadOrSaved) {
  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, why;
  } cases[] = {
      {fifo, "it is a named pipe, not a regular file"},
      {"/dev/zero", "it is a device, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {dir_.string(), "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto read = within_deadline([&] { return read_text_file(c.path); });
    ASSERT_TRUE(read) << "read_text_file of " << c.path << " did not come back";
    ASSERT_FALSE(read->ok()) << c.path;
    EXPECT_EQ(read->error(), "Could not read " + c.path + ": " + c.why);
    auto saved = within_deadline([&] { return save_text_file(c.path, "x"); });
    ASSERT_TRUE(saved) << "save_text_file to " << c.path << " did not come back";
    ASSERT_FALSE(saved->ok()) << c.path;
    EXPECT_EQ(saved->error(), "Could not save " + c.path + ": " + c.why);
  }
  // A FIFO with a reader waiting on it takes no text either.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto saved = within_deadline([&] { return save_text_file(fifo, "x"); });
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->error(), "Could not save " + fifo + ": it is a named pipe, not a regular file");
  char got;
  EXPECT_EQ(::read(reader, &got, 1), 0);
  ::close(reader);
  // A symbolic link to a regular file is that file.
  put(path("target"), "old");
  std::filesystem::create_symlink(path("target"), path("link"));
  ASSERT_TRUE(save_text_file(path("link"), "new").ok());
  EXPECT_EQ(*read_text_file(path("link")), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
}

// The mounts of network shares (gvfs, rclone) rewrite a file only whole: a
// write-open that would edit it in place is refused there.
TEST_F(TextFiles, SaveRewritesAFileOnAShareThatCannotEditInPlace) {
  const auto share_dir = dir_ / "share";
  std::filesystem::create_directories(share_dir);
  tv::testing::WholeFileFuse share(share_dir, "sw1.txt", "an older, longer text\n");
  if (!share.error().empty()) GTEST_SKIP() << share.error();
  ASSERT_TRUE(share.kernel_passes_o_trunc());
  const std::string p = (share_dir / "sw1.txt").string();
  auto saved = within_deadline([&] { return save_text_file(p, "hostname sw1\n"); });
  ASSERT_TRUE(saved) << "save_text_file to " << p << " did not come back";
  ASSERT_TRUE(saved->ok()) << saved->error();
  EXPECT_EQ(share.contents(), "hostname sw1\n");
}

// Another program holding a lease on a file, as Samba or an NFS server does:
// a child process, told by the kernel's signal when an open asks it to let go.
class LeaseHolder {
 public:
  enum class OnBreak { let_go, swap_in, hold };
  // `lease` is F_RDLCK (stops opens for writing) or F_WRLCK (stops any open).
  // With swap_in the holder renames `replacement` over the file, then lets go.
  LeaseHolder(const std::string& path, int lease, OnBreak on_break, const std::string& replacement = {}) {
    int report[2], control[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(control[1]);
      ::_exit(hold(path, lease, on_break, replacement, report[1], control[0]));
    }
    ::close(report[1]);
    ::close(control[0]);
    report_ = report[0];
    control_ = control[1];
  }
  ~LeaseHolder() {
    ::close(control_);
    ::close(report_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool taken() { return next() == 'L'; }
  // Waits for the holder's word that it was asked to let go (and did what it does then).
  bool asked_to_let_go() { return next() == 'B'; }

 private:
  char next() {
    char c = 0;
    while (::read(report_, &c, 1) < 0 && errno == EINTR) {
    }
    return c;
  }
  // In the child: system calls only. It ends when the test closes `control`.
  static int hold(const std::string& path, int lease, OnBreak on_break, const std::string& replacement,
                  int report, int control) {
    sigset_t sigio;
    ::sigemptyset(&sigio);
    ::sigaddset(&sigio, SIGIO);
    ::sigprocmask(SIG_BLOCK, &sigio, nullptr);
    const int signals = ::signalfd(-1, &sigio, SFD_CLOEXEC);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (signals < 0 || fd < 0 || ::fcntl(fd, F_SETLEASE, lease) != 0) return 1;
    if (::write(report, "L", 1) != 1) return 1;
    pollfd fds[2] = {{signals, POLLIN, 0}, {control, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info;
      if (::read(signals, &info, sizeof info) != sizeof info) return 1;
      if (on_break == OnBreak::swap_in && ::rename(replacement.c_str(), path.c_str()) != 0) return 1;
      if (on_break != OnBreak::hold) ::fcntl(fd, F_SETLEASE, F_UNLCK);
      if (::write(report, "B", 1) != 1) return 1;
    }
    char c;
    while (::read(control, &c, 1) < 0 && errno == EINTR) {
    }
    return 0;
  }
  pid_t pid_ = -1;
  int report_ = -1, control_ = -1;
};

// A read lease stops the save's open, a write lease the read's.
struct LeasedCall {
  const char* name;
  int lease;
  std::function<Result<std::string>(const std::string&)> call;
};
const LeasedCall leased_calls[] = {
    {"save", F_RDLCK,
     [](const std::string& p) -> Result<std::string> {
       auto r = save_text_file(p, "new");
       if (!r) return err(r.error());
       return std::string("saved");
     }},
    {"read", F_WRLCK, [](const std::string& p) { return read_text_file(p); }},
};

// What a call gave, as one line to compare.
std::string outcome(const Result<std::string>& r) { return r ? "gave " + *r : r.error(); }

// The first open asks the holder to let go: the call waits for it.
TEST_F(TextFiles, LeasedFileIsReachedOnceTheHolderLetsGo) {
  for (const auto& c : leased_calls) {
    SCOPED_TRACE(c.name);
    const std::string p = path("leased");
    put(p, "old");
    LeaseHolder holder(p, c.lease, LeaseHolder::OnBreak::let_go);
    ASSERT_TRUE(holder.taken());
    auto r = within_deadline([&] { return c.call(p); });
    ASSERT_TRUE(r) << "the call did not come back";
    EXPECT_EQ(outcome(*r), c.lease == F_RDLCK ? "gave saved" : "gave old");
    EXPECT_EQ(slurp(p), c.lease == F_RDLCK ? "new" : "old");
    EXPECT_TRUE(holder.asked_to_let_go());
  }
}

// What the system says of an open that would have to wait, and why it most
// likely does.
const std::string would_block =
    "Resource temporarily unavailable (os error 11); most likely another program holds the file "
    "and did not let go of it";

// A holder that does not let go gets a few seconds (not the kernel's 45);
// the file is then left as it was, with a reason a person understands.
TEST_F(TextFiles, LeasedFileThatIsNotLetGoIsRefused) {
  for (const auto& c : leased_calls) {
    SCOPED_TRACE(c.name);
    const std::string p = path("held");
    put(p, "old");
    {
      LeaseHolder holder(p, c.lease, LeaseHolder::OnBreak::hold);
      ASSERT_TRUE(holder.taken());
      auto r = within_deadline([&] { return c.call(p); });
      ASSERT_TRUE(r) << "the call did not come back";
      EXPECT_EQ(outcome(*r), std::string("Could not ") + c.name + " " + p + ": " + would_block);
      EXPECT_TRUE(holder.asked_to_let_go());
    }
    EXPECT_EQ(slurp(p), "old");  // looked at once the holder is gone: a write lease stops this open too
  }
}

// A file system may refuse an open that would wait for its own reasons, with
// no lease anywhere: the answer keeps the system's word for it.
TEST_F(TextFiles, AnOpenAFileSystemRefusesAsWouldBlockKeepsTheSystemsWord) {
  const auto share_dir = dir_ / "busy";
  std::filesystem::create_directories(share_dir);
  tv::testing::WholeFileFuse share(share_dir, "sw1.txt", "old", EAGAIN);
  if (!share.error().empty()) GTEST_SKIP() << share.error();
  const std::string p = (share_dir / "sw1.txt").string();
  for (const auto& c : leased_calls) {
    SCOPED_TRACE(c.name);
    auto r = within_deadline([&] { return c.call(p); });
    ASSERT_TRUE(r) << "the call did not come back";
    EXPECT_EQ(outcome(*r), std::string("Could not ") + c.name + " " + p + ": " + would_block);
  }
  EXPECT_GT(share.opens(), 2);  // asked again while the wait lasted
  EXPECT_EQ(share.contents(), "old");
}

// What is swapped in for the file between the first look and the open (here
// while a lease holds the open off) is refused after the open.
TEST_F(TextFiles, WhatIsSwappedInBeforeTheOpenIsRefused) {
  const std::string fifo = path("fifo"), device = path("device");
  struct Case {
    const LeasedCall& call;
    const std::string& replacement;
    const char* why;
  } cases[] = {
      {leased_calls[0], fifo, "it is a named pipe, not a regular file"},
      {leased_calls[1], fifo, "it is a named pipe, not a regular file"},
      {leased_calls[0], device, "it is a device, not a regular file"},
      {leased_calls[1], device, "it is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call.name) + " " + c.why);
    const std::string p = path("swapped");
    std::filesystem::remove(p);
    put(p, "old");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader waiting, so that a save's open of the pipe goes through.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::filesystem::create_symlink("/dev/null", device);
    {
      LeaseHolder holder(p, c.call.lease, LeaseHolder::OnBreak::swap_in, c.replacement);
      ASSERT_TRUE(holder.taken());
      auto r = within_deadline([&] { return c.call.call(p); });
      ASSERT_TRUE(r) << "the call did not come back";
      EXPECT_EQ(outcome(*r), std::string("Could not ") + c.call.name + " " + p + ": " + c.why);
      EXPECT_TRUE(holder.asked_to_let_go());
    }
    char got;
    EXPECT_EQ(::read(reader, &got, 1), 0);
    ::close(reader);
    std::filesystem::remove(fifo);
    std::filesystem::remove(device);
  }
}

TEST_F(TextFiles, ReadIsBoundedAt64MiB) {
  auto sized = [&](const char* name, std::uint64_t bytes) {
    const std::string p = path(name);
    put(p, "");
    std::filesystem::resize_file(p, bytes);
    return p;
  };
  {
    auto r = read_text_file(sized("at-bound", max_text_file_bytes));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->size(), max_text_file_bytes);
  }
  auto over = sized("over", max_text_file_bytes + 1);
  auto refused = read_text_file(over);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Could not read " + over + ": the file is larger than 64 MiB");
}

}  // namespace
}  // namespace tv::lib
