/*
 * Drives the updater's check and install paths through table-driven cases, using a FakeHttpClient
 * that serves a manifest at the endpoint and package bytes at kPackageUrl. One minisign key pair
 * signs the package and supplies the public key in every UpdaterConfig, whose current version is
 * 0.1.0. Each case gets a fresh World holding the fake client, the installed list and counters.
 * build wires the World in, and expect_outcome reads the expected strings of a Case.
 */
#include "updater/updater.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace tv::updater {
namespace {

using testing::FakeHttpClient;
using testing::FakeInstaller;
using testing::FakeRestarter;
using testing::MinisignKey;

const std::string kEndpoint = "https://releases.example/latest.json";
const std::string kPackageUrl = "https://releases.example/tessavane_0.2.0_amd64.deb";
// These bytes are what the key signs and what the fake serves at kPackageUrl unless a case
// overrides package_body.
const std::string kPackage = "the new version's bytes";

// A function-local static makes minisign generate the pair once per process, so every test signs
// and verifies with the same keys.
MinisignKey& key() {
  static MinisignKey k;
  return k;
}

// extra goes between pub_date and platforms; the default adds notes, and passing "" leaves notes
// out.
std::string manifest(const std::string& version, const std::string& platforms,
                     const std::string& extra = R"(,"notes":"Faster reads")") {
  return R"({"version":")" + version + R"(","pub_date":"2026-12-01T10:00:00Z")" + extra +
         R"(,"platforms":)" + platforms + "}";
}

// Yields a one-entry object keyed by key_name, ready to pass as the platforms of manifest.
std::string platform(const std::string& key_name, const std::string& url,
                     const std::string& signature) {
  return R"({")" + key_name + R"(":{"url":")" + url + R"(","signature":")" + signature + R"("}})";
}

// endpoint_status and endpoint_body are served at both the https and the http endpoint URLs;
// package_status and package_body at kPackageUrl.
struct Case {
  std::string name;
  long endpoint_status;
  std::string endpoint_body;
  long package_status = 200;
  std::string package_body = kPackage;
  std::string endpoint = kEndpoint;
  // What check and install answer: "" for nothing, "=x.y.z" for an update,
  // otherwise a part of the error text.
  std::string check;
  std::string install;
  // 0 when build_updater refuses, 1 when only the manifest was fetched, 2 when the package was
  // downloaded too.
  std::size_t requests_for_install = 1;  // how many requests the install made
  bool installs = false;
};

std::vector<Case> cases() {
  // The trusted comment names version 0.2.0, so the case whose manifest says 0.3.0 must be refused
  // at install even though the bytes match.
  const std::string sig = key().sign(kPackage, "timestamp:1\tversion:0.2.0");
  // The expected error texts name linux-x86_64 as the platform entry this updater looks for.
  const std::string good = platform("linux-x86_64", kPackageUrl, sig);
  return {
      {.name = "no content", .endpoint_status = 204, .endpoint_body = "", .check = "",
       .install = ""},
      {.name = "not found", .endpoint_status = 404, .endpoint_body = "gone",
       .check = "No release was found at the update endpoint (status 404).",
       .install = "No release was found at the update endpoint (status 404)."},
      {.name = "same version", .endpoint_status = 200,
       .endpoint_body = manifest("0.1.0", good), .check = "", .install = ""},
      {.name = "older version without this platform", .endpoint_status = 200,
       .endpoint_body = manifest("0.0.9", platform("darwin-aarch64", kPackageUrl, sig)),
       .check = "The release has no package for this platform (linux-x86_64).",
       .install = "The release has no package for this platform (linux-x86_64)."},
      {.name = "http endpoint", .endpoint_status = 200, .endpoint_body = manifest("0.2.0", good),
       .endpoint = "http://releases.example/latest.json", .check = "only https is allowed",
       .install = "only https is allowed", .requests_for_install = 0},
      {.name = "not a manifest", .endpoint_status = 200, .endpoint_body = R"({"notes":"x"})",
       .check = "missing field `version`", .install = "missing field `version`"},
      {.name = "not JSON", .endpoint_status = 200, .endpoint_body = "<html>",
       .check = "The release manifest is not JSON: parse error",
       .install = "The release manifest is not JSON: parse error"},
      {.name = "download fails", .endpoint_status = 200, .endpoint_body = manifest("0.2.0", good),
       .package_status = 500, .check = "=0.2.0",
       .install = "Downloading the update failed with status 500.", .requests_for_install = 2},
      {.name = "tampered package", .endpoint_status = 200,
       .endpoint_body = manifest("0.2.0", good), .package_body = kPackage + "!",
       .check = "=0.2.0", .install = "the package does not match its signature",
       .requests_for_install = 2},
      {.name = "signed for another version", .endpoint_status = 200,
       .endpoint_body = manifest("0.3.0", good), .check = "=0.3.0",
       .install = "it was made for version 0.2.0, not 0.3.0", .requests_for_install = 2},
      {.name = "newer version", .endpoint_status = 200, .endpoint_body = manifest("0.2.0", good),
       .check = "=0.2.0", .install = "restarted", .requests_for_install = 2, .installs = true},
      {.name = "top-level package", .endpoint_status = 200,
       .endpoint_body = R"({"version":"0.2.0","url":")" + kPackageUrl + R"(","signature":")" +
                        sig + R"("})",
       .check = "=0.2.0", .install = "restarted", .requests_for_install = 2, .installs = true},
      {.name = "top-level package without signature", .endpoint_status = 200,
       .endpoint_body = R"({"version":"0.2.0","url":")" + kPackageUrl + R"("})",
       .check = "The release manifest has no `signature` for the package.",
       .install = "The release manifest has no `signature` for the package."},
  };
}

// road hands out a maker that counts its calls in roads and builds fakes writing into installed
// and restarts.
struct World {
  FakeHttpClient http;
  std::vector<std::string> installed;
  int restarts = 0;
  int roads = 0;
  updater::InstallRoadMaker road() {
    return [this]() -> Result<InstallRoad> {
      ++roads;
      return InstallRoad{std::make_unique<FakeInstaller>(installed),
                         std::make_unique<FakeRestarter>(restarts)};
    };
  }
};

// Both endpoint forms are answered, so an empty request log proves a refusal came from
// build_updater and not from a failed fetch.
Result<Updater> build(World& w, const Case& c, std::optional<std::string> kind = {}) {
  w.http.answer(kEndpoint, c.endpoint_status, c.endpoint_body);
  w.http.answer("http://releases.example/latest.json", c.endpoint_status, c.endpoint_body);
  w.http.answer(kPackageUrl, c.package_status, c.package_body);
  UpdaterConfig config{c.endpoint, key().public_key(), "0.1.0", std::move(kind)};
  return build_updater(config, w.http);
}

// An empty or "=x.y.z" expectation means success; any other text must appear somewhere in the
// error.
void expect_outcome(const std::string& name, const std::string& expected, bool ok,
                    const std::string& error) {
  if (expected.empty() || expected[0] == '=') {
    EXPECT_TRUE(ok) << name << ": " << error;
  } else {
    ASSERT_FALSE(ok) << name;
    EXPECT_NE(error.find(expected), std::string::npos) << name << ": " << error;
  }
}

TEST(Updater, CheckAnswersAsTheManifestSays) {
  for (const auto& c : cases()) {
    World w;
    auto updater = build(w, c);
    // A build failure stands for the check outcome, and nothing may have been requested.
    if (!updater) {
      expect_outcome(c.name, c.check, false, updater.error());
      EXPECT_TRUE(w.http.requests.empty()) << c.name;
      continue;
    }
    auto release = updater->check();
    expect_outcome(c.name, c.check, release.ok(), release ? "" : release.error());
    if (!release) continue;
    // An empty expectation means the optional release is empty; "=x.y.z" means it holds that
    // version.
    if (c.check.empty()) {
      EXPECT_FALSE(*release) << c.name;
    } else {
      ASSERT_TRUE(*release) << c.name;
      EXPECT_EQ("=" + (*release)->version, c.check) << c.name;
    }
    // A successful check fetches only the manifest, asking for JSON.
    ASSERT_EQ(w.http.requests.size(), 1u) << c.name;
    EXPECT_EQ(w.http.requests[0].accept, "application/json");
  }
}

TEST(Updater, InstallsOnlyVerifiedBytesAndThenRestarts) {
  for (const auto& c : cases()) {
    World w;
    auto updater = build(w, c);
    // A build error is wrapped into a Result<void>, so it goes through the same expectations as an
    // install error.
    Result<void> outcome =
        updater ? install_update(*updater, w.road()) : Result<void>(Error{updater.error()});
    // The fake restarter answers "restarted" where the real one never returns.
    expect_outcome(c.name, c.install, outcome.ok(), outcome ? "" : outcome.error());
    EXPECT_EQ(w.http.requests.size(), c.requests_for_install) << c.name;
    // With two requests, the second must be the package download, asking for raw bytes.
    if (w.http.requests.size() == 2) {
      EXPECT_EQ(w.http.requests[1].url, kPackageUrl);
      EXPECT_EQ(w.http.requests[1].accept, "application/octet-stream");
    }
    // The installer is made only once there is a release to install.
    EXPECT_EQ(w.roads, c.requests_for_install == 2 ? 1 : 0) << c.name;
    // A successful install hands the installer exactly the served bytes and restarts once.
    if (c.installs) {
      EXPECT_EQ(w.installed, std::vector<std::string>{kPackage}) << c.name;
      EXPECT_EQ(w.restarts, 1) << c.name;
    } else {
      EXPECT_TRUE(w.installed.empty()) << c.name;
      EXPECT_EQ(w.restarts, 0) << c.name;
    }
  }
}

TEST(Updater, NotesAreOptional) {
  World w;
  // Signed without a trusted comment; passing "" as extra drops notes from the manifest.
  const std::string sig = key().sign(kPackage);
  Case c{.name = "no notes", .endpoint_status = 200,
         .endpoint_body = manifest("0.2.0", platform("linux-x86_64", kPackageUrl, sig), "")};
  auto updater = build(w, c);
  ASSERT_TRUE(updater) << updater.error();
  auto release = updater->check();
  ASSERT_TRUE(release && *release);
  EXPECT_FALSE((*release)->notes);
}

// The kind picks the linux-x86_64-<kind> entry, falls back to the plain entry when that one is
// absent, and uses the plain entry when no kind is given. The "s" signatures are never verified
// because only check runs.
TEST(Updater, PackageKindChoosesThePlatformEntry) {
  const std::string sig = key().sign(kPackage);
  const std::string all = R"({"linux-x86_64":{"url":"https://a/plain","signature":"s"},)"
                          R"("linux-x86_64-appimage":{"url":"https://a/appimage","signature":"s"},)"
                          R"("linux-x86_64-deb":{"url":"https://a/deb","signature":"s"},)"
                          R"("linux-x86_64-rpm":{"url":"https://a/rpm","signature":"s"}})";
  const std::string plain_only = platform("linux-x86_64", "https://a/plain", "s");
  struct KindCase {
    std::optional<std::string> kind;
    std::string platforms;
    std::string url;
  };
  const KindCase kinds[] = {{"deb", all, "https://a/deb"},
                            {"rpm", all, "https://a/rpm"},
                            {"appimage", all, "https://a/appimage"},
                            {"rpm", plain_only, "https://a/plain"},
                            {std::nullopt, all, "https://a/plain"}};
  for (const auto& k : kinds) {
    World w;
    Case c{.name = "kind", .endpoint_status = 200, .endpoint_body = manifest("0.2.0", k.platforms)};
    auto updater = build(w, c, k.kind);
    ASSERT_TRUE(updater) << updater.error();
    auto release = updater->check();
    ASSERT_TRUE(release && *release) << (release ? "none" : release.error());
    EXPECT_EQ((*release)->url, k.url);
  }
}

TEST(Updater, AnInstallerThatCannotBeMadeStopsBeforeTheDownload) {
  World w;
  const std::string sig = key().sign(kPackage);
  Case c{.name = "newer", .endpoint_status = 200,
         .endpoint_body = manifest("0.2.0", platform("linux-x86_64", kPackageUrl, sig))};
  auto updater = build(w, c);
  ASSERT_TRUE(updater) << updater.error();
  // The maker's error is passed on unchanged, and only the manifest request happened, since the
  // installer is made before downloading.
  auto outcome = install_update(*updater, [] () -> Result<InstallRoad> { return err("no road"); });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "no road");
  EXPECT_EQ(w.http.requests.size(), 1u);
}

TEST(Updater, BuildRefusesBadSettings) {
  FakeHttpClient http;
  struct Bad {
    std::string endpoint;
    std::string key;
    std::string error;
  };
  // Covers an unparsable URL, a non-https scheme and an empty public key.
  const Bad bad[] = {
      {"not a url", key().public_key(), "The update endpoint `not a url` is not a URL: "},
      {"ftp://x/latest.json", key().public_key(), "only https is allowed"},
      {kEndpoint, "", "The update public key is not a minisign public key"},
  };
  for (const auto& b : bad) {
    auto u = build_updater({b.endpoint, b.key, "0.1.0"}, http);
    ASSERT_FALSE(u) << b.endpoint;
    EXPECT_NE(u.error().find(b.error), std::string::npos) << u.error();
  }
  // Settings are refused before any request is sent.
  EXPECT_TRUE(http.requests.empty());
}

}  // namespace
}  // namespace tv::updater
