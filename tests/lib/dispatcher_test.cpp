/*
 * Tests the command dispatcher through testing::call and route_call with a recording handle, and
 * the worker pool through run_async. Command names must match exactly. Argument errors are
 * reported one key at a time, in a fixed order. Synchronous commands answer before the call
 * returns, and a Reply delivers only its first answer. Each test gets a fresh scratch directory,
 * which is removed again in TearDown.
 */
#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/test_support.hpp"
#include "lib/worker_pool.hpp"

namespace tv::lib {
namespace {

using testing::call;
using testing::RecordingHandle;
using json::Json;

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and different tests out of each
    // other's directories; removing the directory first clears anything a crashed earlier run left
    // behind.
    dir_ = std::filesystem::temp_directory_path() /
           ("tv-dispatch-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  RecordingHandle handle_;
  // Members are initialised in declaration order, so handle_ must stay declared above services_,
  // which is built from it.
  Services services_{handle_};
  std::filesystem::path dir_;
};

TEST_F(Dispatcher, UnknownAndCaseDifferentNamesAreNotRecognised) {
  // The names differ by case, a trailing space, a missing last letter, emptiness and an extra
  // suffix; none is recognised, so matching is on the exact whole string.
  for (const char* name : {"Read_text_file", "read_text_file ", "read_text_fil", "", "connect_"}) {
    auto out = call(services_, name, Json::object());
    EXPECT_FALSE(out.recognised) << name;
  }
}

TEST_F(Dispatcher, RouteRejectsUnknownNamesWithNotFound) {
  std::promise<Result<json::OJson>> p;
  auto f = p.get_future();
  // route_call returns nothing itself: the refusal arrives through the Reply, and its error text
  // repeats the name as given.
  route_call(PageCall{"Connect", Json::object(),
                      Reply([&p](Result<json::OJson> r) { p.set_value(std::move(r)); })},
             services_);
  auto r = f.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Command Connect not found");
}

TEST_F(Dispatcher, ArgumentErrorsComeInTableOrder) {
  struct Case {
    const char* args;
    const char* error;
  };
  // These cases fix the order: path is checked before contents, so a bad contents is never
  // reported while path is missing; a null path is a type error rather than a missing key; and an
  // array of arguments counts as having no keys.
  const Case cases[] = {
      {R"({})", "command save_text_file missing required key path"},
      {R"({"contents": 5})", "command save_text_file missing required key path"},
      {R"({"path": null, "contents": 5})",
       "invalid args `path` for command `save_text_file`: invalid type: null, expected a string"},
      {R"({"path": "/x"})", "command save_text_file missing required key contents"},
      {R"({"path": "/x", "contents": 5})",
       "invalid args `contents` for command `save_text_file`: invalid type: integer `5`, expected "
       "a string"},
      {R"([])", "command save_text_file missing required key path"},
  };
  for (const auto& c : cases) {
    auto out = call(services_, "save_text_file", Json::parse(c.args));
    ASSERT_TRUE(out.recognised);
    ASSERT_TRUE(out.answered);
    ASSERT_FALSE(out.result.ok()) << c.args;
    EXPECT_EQ(out.result.error(), c.error) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists("/x"));
}

TEST_F(Dispatcher, BadContentsCreateNoFile) {
  auto path = (dir_ / "never.txt").string();
  // The contents is rejected before anything is written, so no file is left at the path.
  auto out = call(services_, "save_text_file", {{"path", path}, {"contents", 5}});
  ASSERT_FALSE(out.result.ok());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Dispatcher, SyncCommandsAnswerBeforeReturningAndIgnoreExtraKeys) {
  auto path = (dir_ / "a.txt").string();
  // With a zero wait, call cannot wait for a late answer: answered being true shows the answer
  // came before call returned. The unknown key "extra" is ignored.
  auto out = call(services_, "save_text_file",
                  {{"path", path}, {"contents", "hi"}, {"extra", {1, 2}}},
                  std::chrono::milliseconds(0));
  ASSERT_TRUE(out.answered);
  ASSERT_TRUE(out.result.ok());
  EXPECT_TRUE(out.result->is_null());
  auto back = call(services_, "read_text_file", {{"path", path}}, std::chrono::milliseconds(0));
  ASSERT_TRUE(back.answered);
  EXPECT_EQ(*back.result, "hi");
}

TEST_F(Dispatcher, ReplyAnswersOnce) {
  int answers = 0;
  Reply r([&](Result<json::OJson>) { ++answers; });
  // Only the first resolve counts; the later reject and resolve call nothing.
  r.resolve(1);
  r.reject("late");
  r.resolve(2);
  EXPECT_EQ(answers, 1);
}

TEST(WorkerPool, RunsBlockedJobsSideBySide) {
  // A job waiting for another must not starve it: each gets its own thread.
  std::promise<void> second_ran;
  auto second = second_ran.get_future().share();
  std::promise<bool> first_done;
  auto first = first_done.get_future();
  // The first job waits up to 10 seconds for the second. If both shared one thread, the second
  // could not run until the first gave up, and first would then hold false.
  run_async([second, &first_done] {
    first_done.set_value(second.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
  });
  run_async([&second_ran] { second_ran.set_value(); });
  EXPECT_TRUE(first.get());
}

}  // namespace
}  // namespace tv::lib
