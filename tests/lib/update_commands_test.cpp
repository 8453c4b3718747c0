// The update commands through the dispatcher, against a local HTTPS server.

#include <gtest/gtest.h>

#include "lib/test_support.hpp"
#include "updater/support.hpp"

namespace tv::lib {
namespace {

using tv::testing::HttpsServer;
using tv::testing::MinisignKey;
using tv::testing::TempDir;
using tv::testing::write_file;

class UpdateHandle : public tv::testing::RecordingHandle {
 public:
  updater::UpdaterSettings updater_settings() const override { return settings; }
  updater::UpdaterSettings settings;
};

class UpdateCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new TempDir();
    key_ = new MinisignKey();
    server_ = new HttpsServer(files_->path());
    const std::string package = "new version bytes";
    const std::string sig = key_->sign(package, "timestamp:1\tversion:0.2.0");
    write_file(files_->path() / "package", package);
    write_file(files_->path() / "tampered", package + "?");
    auto manifest = [&](const std::string& version, const std::string& file,
                        const std::string& notes) {
      return R"({"version":")" + version + R"(")" + notes +
             R"(,"platforms":{"linux-x86_64":{"url":")" + server_->url("/files/" + file) +
             R"(","signature":")" + sig + R"("}}})";
    };
    write_file(files_->path() / "same.json", manifest("0.1.0", "package", ""));
    write_file(files_->path() / "newer.json", manifest("0.2.0", "package", R"(,"notes":"Faster")"));
    write_file(files_->path() / "no-notes.json", manifest("0.2.0", "package", ""));
    write_file(files_->path() / "tampered.json", manifest("0.2.0", "tampered", ""));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete key_;
    delete files_;
  }

  static std::string answer(const std::string& command, const std::string& endpoint) {
    UpdateHandle handle;
    handle.settings = {endpoint, key_->public_key(), server_->ca_file().string()};
    Services services{handle};
    auto out = tv::testing::call(services, command, json::Json::object());
    EXPECT_TRUE(out.recognised && out.answered) << command;
    return out.result ? "ok " + json::dump(*out.result) : "err " + out.result.error();
  }

  static TempDir* files_;
  static MinisignKey* key_;
  static HttpsServer* server_;
};
TempDir* UpdateCommands::files_ = nullptr;
MinisignKey* UpdateCommands::key_ = nullptr;
HttpsServer* UpdateCommands::server_ = nullptr;

TEST_F(UpdateCommands, AnswerAsTheEndpointSays) {
  struct Case {
    std::string path;
    std::string check;
    std::string install;
  };
  const std::string not_found = "err No release was found at the update endpoint (status 404).";
  const Case cases[] = {
      {"/status/204", "ok null", "ok null"},
      {"/status/404", not_found, not_found},
      {"/files/same.json", "ok null", "ok null"},
      {"/files/newer.json", R"(ok {"version":"0.2.0","notes":"Faster"})", ""},
      {"/files/no-notes.json", R"(ok {"version":"0.2.0","notes":null})", ""},
      {"/files/tampered.json", R"(ok {"version":"0.2.0","notes":null})",
       "err The update's signature does not verify: the package does not match its signature."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer("update_check", server_->url(c.path)), c.check) << c.path;
    // A successful install would replace this test program, so only the
    // outcomes that install nothing are run here.
    if (!c.install.empty()) {
      EXPECT_EQ(answer("update_install", server_->url(c.path)), c.install) << c.path;
    }
  }
}

// Starts an install and hands back the future of its answer.
std::future<Result<json::OJson>> start_install(Services& services) {
  auto promise = std::make_shared<std::promise<Result<json::OJson>>>();
  auto answer = promise->get_future();
  EXPECT_TRUE(invoke_handler(
      PageCall{"update_install", json::Json::object(),
                    Reply([promise](Result<json::OJson> r) { promise->set_value(std::move(r)); })},
      services));
  return answer;
}

std::string outcome(std::future<Result<json::OJson>>& answer) {
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "no answer";
  auto r = answer.get();
  return r ? "ok " + json::dump(*r) : "err " + r.error();
}

// One install at a time: while one waits for its package, a second is refused
// at once and asks the server for nothing; once the first has ended the next
// one runs.
TEST_F(UpdateCommands, OneInstallAtATime) {
  HttpsServer server(files_->path(), 120, true);
  // The package breaks its signature, so that no install here replaces this
  // test program.
  write_file(files_->path() / "held.json",
             R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":")" +
                 server.url("/held/tampered") + R"(","signature":")" +
                 key_->sign("new version bytes", "timestamp:1\tversion:0.2.0") + R"("}}})");
  UpdateHandle handle;
  handle.settings = {server.url("/files/held.json"), key_->public_key(), server.ca_file().string()};
  Services services{handle};
  const std::string not_verified =
      "err The update's signature does not verify: the package does not match its signature.";

  auto first = start_install(services);
  ASSERT_EQ(server.next_request(), "GET /files/held.json");
  ASSERT_EQ(server.next_request(), "GET /held/tampered");
  // The first now waits for its package until the server lets it go.
  auto second = start_install(services);
  const std::string refused = outcome(second);
  server.release();
  EXPECT_EQ(outcome(first), not_verified);
  // A second install that was not refused ends too before the test does.
  if (refused == "no answer") outcome(second);
  EXPECT_EQ(refused, "err An update is already being installed.");

  // The next requests the server sees are the third install's: the second
  // asked for nothing.
  auto third = start_install(services);
  EXPECT_EQ(outcome(third), not_verified);
  EXPECT_EQ(server.next_request(), "GET /files/held.json");
  EXPECT_EQ(server.next_request(), "GET /held/tampered");
}

TEST_F(UpdateCommands, RefuseAPlainHttpEndpoint) {
  std::string http = "http://127.0.0.1:" + std::to_string(server_->port()) + "/files/newer.json";
  const std::string refused = "err The update endpoint `" + http + "` is refused: only https is allowed.";
  EXPECT_EQ(answer("update_check", http), refused);
  EXPECT_EQ(answer("update_install", http), refused);
}

}  // namespace
}  // namespace tv::lib
