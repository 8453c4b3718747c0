/*
 * Checks parse_dialect on each accepted form: a bare id string, or a one-key map whose value is
 * null. Ids match exactly, including case and spacing. dialect_position gives the index of an id
 * in the listed order, and positions 0 to 2 are the ones reported writable and parser-verified.
 */
#include "config/dialect.hpp"

#include <gtest/gtest.h>

namespace tv::config {
namespace {

using json::Json;

// Unknown-variant errors list every id. This list must stay in the same order that
// dialect_position counts.
const char* const kAllIds =
    "one of `cisco-cbs`, `cisco-cbs-lite`, `cisco-sg300`, `aruba-aos-s`, `aruba-aos-cx`, `netgear-fastpath`, "
    "`extreme-exos`, `extreme-voss`, `ubiquiti-edgeswitch`, `ubiquiti-unifi`";

TEST(Dialect, FormsPositionsAndErrors) {
  struct Case {
    const char* value;
    int position;  // -1: error
    std::string error;
  };
  const Case cases[] = {
      {R"("cisco-cbs")", 0, ""},
      {R"("cisco-cbs-lite")", 1, ""},
      {R"("cisco-sg300")", 2, ""},
      {R"("aruba-aos-s")", 3, ""},
      {R"({"ubiquiti-unifi": null})", 9, ""},
      {R"("CISCO-CBS")", -1, std::string("unknown variant `CISCO-CBS`, expected ") + kAllIds},
      {R"(" cisco-cbs")", -1, std::string("unknown variant ` cisco-cbs`, expected ") + kAllIds},
      {R"({"cisco": 1})", -1, std::string("unknown variant `cisco`, expected ") + kAllIds},
      {R"({"ubiquiti-unifi": 1})", -1, "invalid type: integer `1`, expected unit"},
      {R"({})", -1, "invalid value: map, expected map with a single key"},
      {R"({"cisco-cbs": null, "cisco-sg300": null})", -1, "invalid value: map, expected map with a single key"},
      {R"(null)", -1, "invalid type: null, expected string or map"},
      {R"(true)", -1, "invalid type: boolean `true`, expected string or map"},
      {R"(2)", -1, "invalid type: integer `2`, expected string or map"},
      {R"(["cisco-cbs"])", -1, "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    auto r = parse_dialect(Json::parse(c.value));
    if (c.position < 0) {
      ASSERT_FALSE(r.ok()) << c.value;
      EXPECT_EQ(r.error(), c.error) << c.value;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.value << ": " << r.error();
    EXPECT_EQ(dialect_position(*r), c.position) << c.value;
    // Cases at positions 2 and 3 sit on either side of the cut between writable and not writable.
    EXPECT_EQ(is_writable(*r), c.position < 3) << c.value;
    EXPECT_EQ(parsers_verified(*r), c.position < 3) << c.value;
  }
  // Pins the message length, so any edit to its text must be matched here.
  EXPECT_EQ(kWriteUnsupportedMessage.size(), 125u);
}

}  // namespace
}  // namespace tv::config
