/*
 * Test helpers that render a JSON document the way the commands do: parse the text, decode it into
 * a net config, then render lines for a dialect. The two checkers run tables of cases, tag every
 * failure with the case's `what` text, and go on to the next case rather than stopping.
 */
#pragma once
// Rendering straight from JSON text, as the commands do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/net_config.hpp"
#include "config/render.hpp"

namespace tv::config::testing {

using Lines = std::vector<std::string>;

inline Result<RenderOutput> render(const std::string& document, Dialect dialect = Dialect::cisco_cbs) {
  auto config = parse_net_config(json::Json::parse(document));
  // The "decoding failed: " prefix keeps decode errors apart from render errors, so an expected
  // error text in a FailCase shows which stage refused the document.
  if (!config) return Error{"decoding failed: " + config.error()};
  return render_lines(*config, dialect);
}

struct RenderCase {
  const char* what;
  const char* document;
  Lines lines;
  // Defaults to empty, so a case that lists no warnings asserts that rendering produced none.
  Lines warnings = {};
  Dialect dialect = Dialect::cisco_cbs;
};

struct FailCase {
  const char* what;
  const char* document;
  const char* error;
  Dialect dialect = Dialect::cisco_cbs;
};

inline void expect_renders(std::initializer_list<RenderCase> cases) {
  for (const auto& c : cases) {
    auto r = render(c.document, c.dialect);
    if (!r.ok()) {
      ADD_FAILURE() << c.what << ": " << r.error();
      continue;
    }
    EXPECT_EQ(r->lines, c.lines) << c.what;
    EXPECT_EQ(r->warnings, c.warnings) << c.what;
  }
}

inline void expect_fails(std::initializer_list<FailCase> cases) {
  for (const auto& c : cases) {
    auto r = render(c.document, c.dialect);
    if (r.ok()) {
      ADD_FAILURE() << c.what << ": rendered";
      continue;
    }
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

}  // namespace tv::config::testing
