/*
 * Runs CurlClient against one local HTTPS test server that every test in the suite shares. The
 * tests cover the headers it sends, redirect handling, status codes, TLS refusal, failed
 * connections, and the size and time limits on bodies. Each test builds a client with client(),
 * which trusts the server's CA unless told otherwise, sends get requests and compares the results
 * or the exact error texts. The last test drives build_updater's check and download over the same
 * client, so each limit is seen end to end.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "json/reader.hpp"
#include "updater/http.hpp"
#include "updater/updater.hpp"

namespace tv::updater {
namespace {

using testing::HttpsServer;

class CurlClientTest : public ::testing::Test {
 protected:
  // server_ stays null until this runs and is deleted in TearDownTestSuite, so client()'s default
  // argument may only be evaluated inside a test.
  static void SetUpTestSuite() { server_ = new HttpsServer(); }
  static void TearDownTestSuite() { delete server_; }
  // The default CA path is read from the server on each call; passing "" gives a client without
  // the test CA, as RefusesWhatTlsDoesNotVouchFor needs.
  static CurlClient client(std::string ca_file = server_->ca_file().string()) {
    return CurlClient(CurlOptions{"tessavane-test/1.0", std::move(ca_file),
                                  std::chrono::milliseconds(5000), std::chrono::seconds(10)});
  }
  static HttpsServer* server_;
};
HttpsServer* CurlClientTest::server_ = nullptr;

// Records a failure instead of parsing a failed result and returns a default Json, so the caller's
// lookups still run.
json::Json echoed(const Result<HttpResponse>& r) {
  EXPECT_TRUE(r) << r.error();
  if (!r) return {};
  EXPECT_EQ(r->status, 200);
  return json::Json::parse(r->body);
}

TEST_F(CurlClientTest, SendsAcceptAndOurUserAgent) {
  auto c = client();
  // The server answers /echo with the request's headers as JSON; the keys read here are lower-case
  // header names.
  auto seen = echoed(c.get({server_->url("/echo"), "application/json"}));
  EXPECT_EQ(seen.value("accept", ""), "application/json");
  EXPECT_EQ(seen.value("user-agent", ""), "tessavane-test/1.0");
}

TEST_F(CurlClientTest, FollowsHttpsRedirectsOnly) {
  auto c = client();
  // A redirect to another https address is followed, and the Accept header survives the hop.
  auto seen = echoed(c.get({server_->url("/redirect/https"), "application/octet-stream"}));
  EXPECT_EQ(seen.value("accept", ""), "application/octet-stream");

  // A redirect to plain http is refused, and the error names the http target rather than the URL
  // that was asked for.
  auto plain = c.get({server_->url("/redirect/http"), "application/json"});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "The update server redirected to an address that is not HTTPS: http://127.0.0.1:" +
                               std::to_string(server_->port()) + "/echo");

  // A redirect loop stops after 10 redirects, and the message names the first URL, not the last
  // hop.
  auto loop = c.get({server_->url("/redirect/loop"), "application/json"});
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "The update request to " + server_->url("/redirect/loop") +
                              " failed: more than 10 redirects.");
}

TEST_F(CurlClientTest, PassesStatusesThrough) {
  auto c = client();
  // Statuses other than 200 are not errors: get succeeds and status carries the code, including
  // 204, which has no body.
  for (long status : {204L, 404L, 500L}) {
    auto r = c.get({server_->url("/status/" + std::to_string(status)), "application/json"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->status, status);
  }
}

TEST_F(CurlClientTest, RefusesWhatTlsDoesNotVouchFor) {
  // Without the test CA the server's certificate is not trusted.
  auto untrusted = client("");
  auto r = untrusted.get({server_->url("/echo"), "application/json"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();

  auto c = client();
  // A plain http URL is refused before any redirect; only the word "http" in the error is checked.
  auto plain = c.get({"http://127.0.0.1:" + std::to_string(server_->port()) + "/echo",
                      "application/json"});
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().find("http"), std::string::npos) << plain.error();
}

TEST_F(CurlClientTest, ConnectionRefusedFailsFast) {
  auto c = client();
  // Port 9 on loopback: nobody listens there in a test.
  auto r = c.get({"https://127.0.0.1:9/latest.json", "application/json"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("https://127.0.0.1:9/latest.json"), std::string::npos) << r.error();
}

std::string refused(const std::string& what, const std::string& url, const std::string& limit) {
  return "The " + what + " from " + url + " was refused: it is larger than " + limit + ".";
}

std::string too_slow(const std::string& what, const std::string& url, const std::string& limit) {
  return "The update server took too long to answer: the " + what + " from " + url +
         " did not arrive within " + limit + ".";
}

TEST_F(CurlClientTest, TakesBodiesUpToTheirLimitAsTheyAreDecoded) {
  // 64 * 1024 = 65536 bytes, with the limit set to exact.size(), so a body exactly at its limit
  // must pass; the gzip path shows that decoded bytes count toward it.
  const std::string exact(64 * 1024, 'p');
  testing::write_file(server_->folder() / "exact.bin", exact);
  auto c = client();
  for (std::string path : {"/files/exact.bin", "/gzip/exact.bin"}) {
    // The fields are the URL, the Accept value, the name used in error texts and the byte limit.
    auto r =
        c.get({server_->url(path), "application/octet-stream", "update package", exact.size()});
    ASSERT_TRUE(r) << path << ": " << r.error();
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_EQ(r->body, exact) << path;
  }
}

TEST_F(CurlClientTest, RefusesBodiesPastTheirLimit) {
  // 200 KiB against a 64 KiB limit, with the limit printed as "64 KiB" in the message.
  testing::write_file(server_->folder() / "big.bin", std::string(200 * 1024, 'p'));
  struct Case {
    std::string path;
    std::string what;
    std::size_t limit;
    std::string limit_text;
  };
  // The bomb's compressed body is some 16 KiB: only its decoded size is past
  // the limit.
  const Case cases[] = {
      {"/files/big.bin", "update package", 64 * 1024, "64 KiB"},
      {"/endless", "release manifest", kManifestSizeLimit, "1 MiB"},
      {"/gzip-bomb/16777216", "release manifest", kManifestSizeLimit, "1 MiB"},
  };
  auto c = client();
  for (const auto& k : cases) {
    auto r = c.get({server_->url(k.path), "application/json", k.what, k.limit});
    // On an unexpected success, reports how many bytes were taken.
    EXPECT_FALSE(r) << k.path << ": " << (r ? r->body.size() : 0) << " bytes taken";
    if (!r) {
      EXPECT_EQ(r.error(), refused(k.what, server_->url(k.path), k.limit_text));
    }
  }
}

TEST_F(CurlClientTest, ATricklingBodyEndsAtTheTimeLimit) {
  // One byte every half second keeps the transfer above any low-speed limit;
  // the server would go on for as long as it lives.
  auto c = client();
  // The fifth field is the time limit; 2 seconds shows up in the message as "2 seconds".
  auto r = c.get({server_->url("/trickle"), "application/json", "release manifest",
                  kManifestSizeLimit, std::chrono::seconds(2)});
  ASSERT_FALSE(r) << r->body.size() << " bytes taken";
  EXPECT_EQ(r.error(), too_slow("release manifest", server_->url("/trickle"), "2 seconds"));
}

// The check and the download through the real client, each with its own
// limits: the defaults, or small ones where the defaults would take long.
TEST_F(CurlClientTest, TheCheckAndTheDownloadKeepTheirOwnLimits) {
  testing::MinisignKey key;
  // Larger than a manifest may be, far smaller than a package may be.
  const std::string package(2 * 1024 * 1024 + 1, 'n');
  testing::write_file(server_->folder() / "pkg.bin", package);
  // Builds a manifest that points linux-x86_64 at package_path, signed over the package's bytes,
  // so trickle.json carries a valid signature for a URL that never finishes.
  auto manifest_for = [&](const std::string& package_path) {
    return R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":")" +
           server_->url(package_path) + R"(","signature":")" + key.sign(package) + R"("}}})";
  };
  testing::write_file(server_->folder() / "latest.json", manifest_for("/files/pkg.bin"));
  testing::write_file(server_->folder() / "trickle.json", manifest_for("/trickle"));

  // Only the rows that expect a time-out have a short one, so that a busy
  // machine cannot fail the others.
  UpdateLimits short_check;
  short_check.check_time = std::chrono::seconds(2);
  UpdateLimits small_package;
  small_package.package_bytes = 1024 * 1024;
  UpdateLimits short_download;
  short_download.download_time = std::chrono::seconds(3);
  struct Case {
    std::string endpoint;
    UpdateLimits limits;
    std::string check;     // "" for the release, else the error text
    std::string download;  // "" for the package's bytes, else the error text
  };
  // Rows whose check fails leave download empty, because the loop never reaches the download for
  // them.
  const Case cases[] = {
      {"/files/latest.json", {}, "", ""},
      {"/gzip/latest.json", {}, "", ""},
      {"/endless", {}, refused("release manifest", server_->url("/endless"), "1 MiB")},
      {"/gzip-bomb/16777216", {},
       refused("release manifest", server_->url("/gzip-bomb/16777216"), "1 MiB")},
      {"/trickle", short_check,
       too_slow("release manifest", server_->url("/trickle"), "2 seconds")},
      {"/files/latest.json", small_package, "",
       refused("update package", server_->url("/files/pkg.bin"), "1 MiB")},
      {"/files/trickle.json", short_download, "",
       too_slow("update package", server_->url("/trickle"), "3 seconds")},
  };
  CurlClient http = client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.endpoint);
    // A new updater is built for each row because the limits differ. With 0.1.0 here and the
    // manifest's 0.2.0, a good check must report a release, as the second assertion below
    // requires.
    UpdaterConfig config{server_->url(k.endpoint), key.public_key(), "0.1.0"};
    config.limits = k.limits;
    auto updater = build_updater(config, http);
    ASSERT_TRUE(updater) << updater.error();
    auto release = updater->check();
    if (!k.check.empty()) {
      ASSERT_FALSE(release);
      EXPECT_EQ(release.error(), k.check);
      // A failed check ends the row, since there is no release to download.
      continue;
    }
    ASSERT_TRUE(release) << release.error();
    ASSERT_TRUE(*release);
    auto bytes = updater->download(**release);
    if (!k.download.empty()) {
      ASSERT_FALSE(bytes);
      EXPECT_EQ(bytes.error(), k.download);
    } else {
      ASSERT_TRUE(bytes) << bytes.error();
      EXPECT_EQ(*bytes, package);
    }
  }
}

}  // namespace
}  // namespace tv::updater
