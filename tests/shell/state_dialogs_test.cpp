/*
 * Covers four shell pieces through their public calls. StateStore holds at most one value per
 * type. The dialog option readers turn page JSON into option structs, ignoring unknown keys. The
 * scripted dialog provider answers each question from the next line of a script file and writes
 * every question to a log. prefers_dark reads a colour-scheme value out of a GVariant.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shell/dialogs.hpp"
#include "shell/portal.hpp"
#include "shell/shell.hpp"

namespace tv::shell {
namespace {

struct Alpha {
  // A non-default field value would show whether get returns the managed object itself.
  int v = 1;
};
struct Beta {};

TEST(StateStore, LendsOneValuePerType) {
  StateStore store;
  // Before anything is managed, get returns null rather than failing.
  EXPECT_EQ(store.get<Alpha>(), nullptr);
  store.manage(std::make_shared<Alpha>());
  store.manage(std::make_shared<Beta>());
  ASSERT_NE(store.get<Alpha>(), nullptr);
  EXPECT_EQ(store.get<Alpha>()->v, 1);
  EXPECT_NE(store.get<Beta>(), nullptr);
}

TEST(StateStoreDeathTest, ASecondValueOfATypeIsFatal) {
  // EXPECT_EXIT runs the block in a child process and requires exit code 1 with "is already
  // managed" on stderr.
  EXPECT_EXIT(
      {
        StateStore store;
        store.manage(std::make_shared<Alpha>());
        store.manage(std::make_shared<Alpha>());
      },
      ::testing::ExitedWithCode(1), "is already managed");
}

TEST(DialogOptions, ReadWhatThePageSends) {
  // The "unknown" key must be ignored, not rejected.
  auto o = read_open_options(json::Json::parse(
      R"({"filters":[{"name":"JSON","extensions":["json"]}],"multiple":false,"unknown":1})"));
  ASSERT_TRUE(o) << o.error();
  ASSERT_EQ(o->filters.size(), 1u);
  EXPECT_EQ(o->filters[0].name, "JSON");
  EXPECT_EQ(o->filters[0].extensions, std::vector<std::string>{"json"});
  EXPECT_FALSE(o->multiple);

  auto s = read_save_options(json::Json::parse(R"({"defaultPath":"sw1_running-config.txt"})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->default_path, "sw1_running-config.txt");
  EXPECT_TRUE(s->filters.empty());

  // One filter without extensions fails the whole read, and the message names the missing field.
  auto bad = read_save_options(json::Json::parse(R"({"filters":[{"name":"Text"}]})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "missing field `extensions`");

  auto ask = read_ask_options(json::Json::parse(R"({"title":"Tessavane"})"));
  ASSERT_FALSE(ask);
  EXPECT_EQ(ask.error(), "missing field `message`");
}

TEST(ScriptedDialogs, AnswerInOrderAndLogTheQuestions) {
  // The process id in the folder name keeps parallel runs apart.
  auto dir = std::filesystem::temp_directory_path() / ("tv-dialogs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto script = dir / "script", log = dir / "log";
  std::ofstream(script) << "save /tmp/out.txt\ncancel\nyes\nno\nopen /tmp/in.json\n";
  auto d = scripted_dialogs(script, log);
  std::vector<std::string> got;
  // Each answer becomes text, either the dumped JSON or the error prefixed with "err ".
  auto record = [&](Result<json::OJson> r) { got.push_back(r ? json::dump(*r) : "err " + r.error()); };
  SaveOptions save;
  save.default_path = "sw.txt";
  d->save(save, record);
  d->open(OpenOptions{}, record);
  d->ask(AskOptions{"Send?", {}}, record);
  d->ask(AskOptions{"Reset?", {}}, record);
  d->ask(AskOptions{"Again?", {}}, record);  // the script says "open" here
  d->save(SaveOptions{}, record);            // nothing left
  // The save that follows the mismatched line sees the end of the script, so a mismatched line is
  // used up.
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"("/tmp/out.txt")", "null", "true", "false",
                     "err The dialog script has no yes/no answer here (open /tmp/in.json).",
                     "err The dialog script has no save answer here (<end of script>)."}));
  std::ifstream in(log);
  std::string first;
  std::getline(in, first);
  // A log line is the question's kind and then its options as JSON, with the filters array written
  // even when no filters were given.
  EXPECT_EQ(first, R"(save {"filters":[],"defaultPath":"sw.txt"})");
  std::filesystem::remove_all(dir);
}

TEST(ScriptedDialogs, AnswerThePasswordAndNeverLogIt) {
  auto dir = std::filesystem::temp_directory_path() / ("tv-password-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto script = dir / "script", log = dir / "log";
  // Trace for four calls on three lines: the first gives the password, "cancel" declines, "yes" is
  // no password answer and so declines, and the fourth finds the end and declines.
  std::ofstream(script) << "password s3cret w0rd\ncancel\nyes\n";
  auto d = scripted_dialogs(script, log);
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i)
    d->password({"Tessavane needs your password to install version 0.2.0."},
                [&](bool given, std::string_view text) {
                  got.push_back(given ? "given " + std::string(text) : "not given");
                });
  EXPECT_EQ(got, (std::vector<std::string>{"given s3cret w0rd", "not given", "not given",
                                           "not given"}));
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The secret must appear nowhere in the log, not just on its first line.
  EXPECT_EQ(all.find("s3cret"), std::string::npos);
  EXPECT_EQ(all.substr(0, all.find('\n')),
            R"(password {"message":"Tessavane needs your password to install version 0.2.0."})");
  std::filesystem::remove_all(dir);
}

TEST(ColorScheme, ReadsThePortalsValue) {
  // Each new variant is floating, so sinking it gives prefers_dark a normal reference.
  EXPECT_EQ(prefers_dark(g_variant_ref_sink(g_variant_new_uint32(1))), true);
  EXPECT_EQ(prefers_dark(g_variant_ref_sink(g_variant_new_uint32(2))), false);
  EXPECT_EQ(prefers_dark(g_variant_ref_sink(g_variant_new_uint32(0))), false);
  // The cases expect only 1 to mean dark, 0 and 2 to mean light, and any other number or type to
  // give nullopt.
  EXPECT_EQ(prefers_dark(g_variant_ref_sink(g_variant_new_uint32(7))), std::nullopt);
  EXPECT_EQ(prefers_dark(g_variant_ref_sink(g_variant_new_string("dark"))), std::nullopt);
  // The older Read method wraps the value in one more variant.
  EXPECT_EQ(prefers_dark(g_variant_ref_sink(g_variant_new_variant(
                g_variant_new_variant(g_variant_new_uint32(1))))),
            true);
  // A missing value also gives nullopt rather than a default.
  EXPECT_EQ(prefers_dark(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tv::shell
