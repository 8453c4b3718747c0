/*
 * build_script places the rendered lines between "configure terminal" and "end", ends each one
 * with a newline, passes comment lines through unchanged, and adds the copy-to-startup command
 * only when saving, even when there are no lines.
 */
#include <gtest/gtest.h>

#include "config/render.hpp"

namespace tv::config {
namespace {

TEST(BuildScript, WrapsLinesAndAddsTheCopyCommandWhenSaving) {
  EXPECT_EQ(build_script({"hostname a", "exit"}, true),
            "configure terminal\nhostname a\nexit\nend\ncopy running-config startup-config\n");
  EXPECT_EQ(build_script({"! note", "hostname a"}, false), "configure terminal\n! note\nhostname a\nend\n");
  EXPECT_EQ(build_script({}, false), "configure terminal\nend\n");
  EXPECT_EQ(build_script({}, true), "configure terminal\nend\ncopy running-config startup-config\n");
}

}  // namespace
}  // namespace tv::config
