#include "lib/text_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <iterator>
#include <thread>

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
  std::filesystem::path dir_;
};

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
  EXPECT_EQ(saved.error(), "Could not save " + p + ": the path contains a NUL character");
  EXPECT_FALSE(std::filesystem::exists(path("a")));

  put(path("a"), "kept");
  auto read = read_text_file(p);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Could not read " + p + ": the path contains a NUL character");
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
