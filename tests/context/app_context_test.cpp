/*
 * Checks the built application context against the source tree and the embedded page assets
 * against the page build output. Settings must hold fixed values, and the version must match the
 * project declaration and parse as a plain release. Every packaging icon must exist on disk. The
 * embedded file set must equal the build directory, and each file must decompress to identical,
 * larger bytes. Lookup is by exact path, and damaged data must yield an error. TV_SOURCE_ROOT and
 * TV_UI_OUT are paths the build supplies.
 */
#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "updater/semver.hpp"

namespace tv::context {
namespace {

std::string read_file(const std::string& path) {
  // A file that can't be opened reads as an empty string, which the icon test uses as its failure
  // signal.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The version as the project declares it, read from the source tree rather
// than from the build's own definitions.
std::string declared_version() {
  const std::string text = read_file(std::string(TV_SOURCE_ROOT) + "/CMakeLists.txt");
  const std::string key = "project(tessavane VERSION ";
  const auto at = text.find(key);
  if (at == std::string::npos) return "";
  const auto from = at + key.size();
  // The version runs up to the first space or closing parenthesis after the key, so "VERSION
  // 1.2.3)" yields "1.2.3". An empty result means the key was not found.
  return text.substr(from, text.find_first_of(" )", from) - from);
}

TEST(AppContext, HoldsTheApplicationsSettings) {
  auto c = build_app_context();
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->identity.product_name, "Tessavane");
  ASSERT_FALSE(declared_version().empty());
  EXPECT_EQ(c->identity.version, declared_version());
  // The updater compares releases with it: a plain release version.
  auto version = updater::parse_version(c->identity.version);
  ASSERT_TRUE(version) << c->identity.version << ": " << version.error();
  // The version must carry no pre-release or build part.
  EXPECT_TRUE(version->pre.empty() && version->build.empty()) << c->identity.version;
  EXPECT_EQ(c->identity.identifier, "com.kestrowe.tessavane");
  ASSERT_EQ(c->windows.size(), 1u);
  const auto& w = c->windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Tessavane");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1280, 800));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(960, 600));
  EXPECT_FALSE(c->content_security_policy);
  EXPECT_EQ(c->icons.window_icon.size(), 4096u);
  EXPECT_EQ(c->icons.bundle.front(), "icons/32x32.png");
  EXPECT_EQ(c->updater.public_key.size(), 152u);
  EXPECT_TRUE(c->updater.endpoint.starts_with("https://")) << c->updater.endpoint;
}

TEST(AppContext, EveryPackagingIconExists) {
  auto c = build_app_context();
  ASSERT_TRUE(c);
  for (const auto& icon : c->icons.bundle)
    EXPECT_FALSE(read_file(std::string(TV_SOURCE_ROOT) + "/" + icon).empty()) << icon;
}

TEST(EmbeddedAssets, HoldEveryFileOfThePageBuild) {
  // The chunks the page loads after its first render are served as well,
  // whatever the build named them.
  std::set<std::string> built, held;
  for (const auto& e : std::filesystem::recursive_directory_iterator(TV_UI_OUT))
    if (e.is_regular_file())
      built.insert("/" + e.path().lexically_relative(TV_UI_OUT).generic_string());
  for (const auto& a : embedded_assets().files) held.insert(std::string(a.path));
  EXPECT_EQ(held, built);
  EXPECT_TRUE(held.contains("/assets/emulator.js"));
}

TEST(EmbeddedAssets, EveryFileRoundTripsThroughBrotli) {
  auto assets = embedded_assets();
  ASSERT_FALSE(assets.files.empty());
  for (const auto& a : assets.files) {
    auto bytes = decompress(a);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, read_file(std::string(TV_UI_OUT) + std::string(a.path))) << a.path;
    // A stored size below the original size shows each file was actually compressed.
    EXPECT_LT(a.stored_size, a.size) << a.path;
  }
}

TEST(EmbeddedAssets, LookupIsByExactPath) {
  auto assets = embedded_assets();
  ASSERT_NE(assets.find("/index.html"), nullptr);
  EXPECT_NE(assets.find("/assets/index.js"), nullptr);
  EXPECT_NE(assets.find("/assets/index.css"), nullptr);
  // Lookup does no normalising: a missing leading slash, a case change, a trailing slash or a
  // dot-dot segment all miss.
  for (const char* miss : {"index.html", "/", "/INDEX.HTML", "/index.html/", "/assets/../index.html"})
    EXPECT_EQ(assets.find(miss), nullptr) << miss;

  auto page = decompress(*assets.find("/index.html"));
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<title>Tessavane</title>"), std::string::npos);
  EXPECT_NE(page->find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(page->find("src=\"/assets/index.js\""), std::string::npos);
}

TEST(EmbeddedAssets, DamagedDataIsAnErrorNotACrash) {
  const unsigned char junk[] = {1, 2, 3, 4, 5};
  // Five bytes that are no valid compressed stream must give an error naming the path, not a
  // crash.
  Asset a{"/x", junk, sizeof junk, 100};
  auto r = decompress(a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The embedded file /x is damaged.");
}

}  // namespace
}  // namespace tv::context
