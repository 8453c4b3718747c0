/*
 * Tests parse_version and compare in three ways. A ladder of versions is checked pair by pair in
 * both directions. Build metadata is shown to leave comparison equal. Malformed strings must each
 * be refused with an error that quotes the input in backticks.
 */
#include "updater/semver.hpp"

#include <gtest/gtest.h>

namespace tv::updater {
namespace {

TEST(Semver, OrdersAsSemanticVersioningSays) {
  // Each version is lower than the next.
  const char* ordered[] = {"0.1.0",       "0.1.1",       "0.2.0",         "0.10.0",
                           "1.0.0-0",     "1.0.0-2",     "1.0.0-10",      "1.0.0-alpha",
                           "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",        "2.0.0",
                           "18446744073709551615.0.0"};
  // Only neighbours are compared, so 17 entries give 16 pairs, and ordering across the ladder
  // rests on transitivity.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_version(ordered[i]);
    auto b = parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_TRUE(compare(*a, *b) < 0) << ordered[i] << " < " << ordered[i + 1];
    // Checking the swapped pair too shows compare is antisymmetric, not merely negative for one
    // argument order.
    EXPECT_TRUE(compare(*b, *a) > 0) << ordered[i + 1] << " > " << ordered[i];
  }
}

TEST(Semver, BuildMetadataDoesNotCount) {
  auto a = parse_version("1.2.3+build.5");
  auto b = parse_version("1.2.3");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(compare(*a, *b) == 0);
}

TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  // The last accepted major, 18446744073709551615, is 2^64-1; the refused 18446744073709551616 is
  // one more.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-",
                          "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.-3",
                          "18446744073709551616.0.0", "1.2.3-beta+"}) {
    auto v = parse_version(bad);
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error(), "`" + std::string(bad) + "` is not a semantic version");
  }
}

}  // namespace
}  // namespace tv::updater
