/*
 * Checks check_permission against the permissions of the main window that build_app_context
 * produces, and checks glob_match on its own. Both tests are tables of cases run in a loop, and
 * each failure names its case. A denied operation must give exactly the message listed for it. A
 * null message means the call must be allowed.
 */
#include "shell/permissions.hpp"

#include <gtest/gtest.h>

namespace tv::shell {
namespace {

// The context lives in a function-local static, so it is built once on first use and the returned
// reference stays valid for the whole run.
const context::WindowPermissions& main_window() {
  static const auto c = context::build_app_context();
  return c->permissions;
}

TEST(Permissions, MainWindowMatrix) {
  struct Case {
    const char* op;
    const char* args;
    const char* error;  // null: allowed
  };
  // The table expects URL schemes to match case-sensitively and with no leading space. It expects
  // a missing or non-text url to give its own message. Operation names match exactly, so
  // "App|version" is unknown just like an operation that was never defined.
  const Case cases[] = {
      {"app|version", "{}", nullptr},
      {"app|name", "{}", nullptr},
      {"app|identifier", "{}", nullptr},
      {"app|shell_version", "{}", nullptr},
      {"event|listen", R"({"event":"terminal-data"})", nullptr},
      {"event|unlisten", R"({"event":"terminal-data"})", nullptr},
      {"event|emit", R"({"event":"x"})", nullptr},
      {"opener|open_url", R"({"url":"https://example.com/docs"})", nullptr},
      {"opener|open_url", R"({"url":"http://10.0.0.1/"})", nullptr},
      {"opener|open_url", R"({"url":"mailto:someone@example.com"})", nullptr},
      {"opener|open_url", R"({"url":"tel:+4912345"})", nullptr},
      {"opener|open_url", R"({"url":"file:///etc/passwd"})",
       "Opening file:///etc/passwd is not allowed in window \"main\"."},
      {"opener|open_url", R"j({"url":"javascript:alert(1)"})j",
       "Opening javascript:alert(1) is not allowed in window \"main\"."},
      {"opener|open_url", R"({"url":"HTTPS://example.com"})",
       "Opening HTTPS://example.com is not allowed in window \"main\"."},
      {"opener|open_url", R"({"url":" https://example.com"})",
       "Opening  https://example.com is not allowed in window \"main\"."},
      {"opener|open_url", R"({})", "opener|open_url needs the text key url."},
      {"opener|open_url", R"({"url":5})", "opener|open_url needs the text key url."},
      {"opener|reveal_item_in_dir", R"({"path":"/tmp/x"})", nullptr},
      {"dialog|open", "{}", nullptr},
      {"dialog|save", "{}", nullptr},
      {"dialog|ask", R"({"message":"Send?"})", nullptr},
      {"dialog|message", R"({"message":"Hi"})", "dialog|message is not allowed in window \"main\"."},
      {"dialog|confirm", R"({"message":"Hi"})", "dialog|confirm is not allowed in window \"main\"."},
      {"updater|check", "{}", "updater|check is not allowed in window \"main\"."},
      {"updater|download", "{}", "updater|download is not allowed in window \"main\"."},
      {"updater|install", "{}", "updater|install is not allowed in window \"main\"."},
      {"updater|download_and_install", "{}",
       "updater|download_and_install is not allowed in window \"main\"."},
      {"fs|read_file", "{}", "Unknown shell operation fs|read_file."},
      {"App|version", "{}", "Unknown shell operation App|version."},
      {"read_text_file", "{}", "Unknown shell operation read_text_file."},
  };
  for (const auto& c : cases) {
    // Each case's argument text is parsed fresh, so a case is judged only on its own operation and
    // arguments.
    auto r = check_permission(main_window(), c.op, json::Json::parse(c.args));
    if (c.error) {
      // ASSERT stops the test before r.error() is read if the call was wrongly allowed.
      ASSERT_FALSE(r) << c.op << " " << c.args;
      EXPECT_EQ(r.error(), c.error);
    } else {
      // gtest evaluates the streamed message only on failure, so r.error() is read only when r
      // holds an error.
      EXPECT_TRUE(r) << c.op << " " << c.args << ": " << r.error();
    }
  }
}

// The cases expect the pattern to be anchored at both ends, with '*' matching any run of
// characters, including an empty one. So "*" matches "", but "" matches only "".
TEST(Permissions, GlobMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"https://*", "https://", true},
      {"https://*", "https://a/b?c", true},
      {"https://*", "http://a", false},
      {"https://*", "xhttps://a", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"mailto:*", "mailto:", true},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
  // Long hostile input stays quick (no exponential backtracking).
  std::string text(20000, 'a');
  // The text has no 'b', so the match can only fail, and only after every placement of the five
  // stars has been ruled out.
  EXPECT_FALSE(glob_match("*a*a*a*a*a*b", text));
}

}  // namespace
}  // namespace tv::shell
