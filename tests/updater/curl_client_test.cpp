#include <gtest/gtest.h>

#include "support.hpp"
#include "json/reader.hpp"
#include "updater/http.hpp"

namespace tv::updater {
namespace {

using testing::HttpsServer;

class CurlClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new HttpsServer(); }
  static void TearDownTestSuite() { delete server_; }
  static CurlClient client(std::string ca_file = server_->ca_file().string()) {
    return CurlClient(CurlOptions{"tessavane-test/1.0", std::move(ca_file),
                                  std::chrono::milliseconds(5000), std::chrono::seconds(10)});
  }
  static HttpsServer* server_;
};
HttpsServer* CurlClientTest::server_ = nullptr;

json::Json echoed(const Result<HttpResponse>& r) {
  EXPECT_TRUE(r) << r.error();
  if (!r) return {};
  EXPECT_EQ(r->status, 200);
  return json::Json::parse(r->body);
}

TEST_F(CurlClientTest, SendsAcceptAndOurUserAgent) {
  auto c = client();
  auto seen = echoed(c.get({server_->url("/echo"), "application/json"}));
  EXPECT_EQ(seen.value("accept", ""), "application/json");
  EXPECT_EQ(seen.value("user-agent", ""), "tessavane-test/1.0");
}

TEST_F(CurlClientTest, FollowsHttpsRedirectsOnly) {
  auto c = client();
  auto seen = echoed(c.get({server_->url("/redirect/https"), "application/octet-stream"}));
  EXPECT_EQ(seen.value("accept", ""), "application/octet-stream");

  auto plain = c.get({server_->url("/redirect/http"), "application/json"});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "The update server redirected to an address that is not HTTPS: http://127.0.0.1:" +
                               std::to_string(server_->port()) + "/echo");

  auto loop = c.get({server_->url("/redirect/loop"), "application/json"});
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error(), "The update request to " + server_->url("/redirect/loop") +
                              " failed: more than 10 redirects.");
}

TEST_F(CurlClientTest, PassesStatusesThrough) {
  auto c = client();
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

}  // namespace
}  // namespace tv::updater
