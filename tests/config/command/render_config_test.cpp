/*
 * Tests the render_config command through call on a Services bound to a RecordingHandle. The first
 * test shows the order in which arguments are judged: config, then dialect, then save, then
 * whether the dialect may write, and only then the renderer's own checks. The second checks the
 * answer's shape: lines, warnings and script, in that key order, with the script wrapping the
 * lines in configure terminal and end and adding copy when saving.
 */
#include <gtest/gtest.h>

#include "lib/test_support.hpp"

namespace tv::lib {
namespace {

using json::Json;
using testing::call;
using testing::RecordingHandle;

const std::string kRefusal =
    "Writing configuration is available for Cisco Catalyst 1300, CBS and SG300/SG350 so far. "
    "Other switches are read-only for now.";

class RenderConfig : public ::testing::Test {
 protected:
  // Every call is expected to be recognised and answered, so each result is a command error or a
  // value, never an unhandled command.
  Result<json::OJson> render(const char* args) {
    auto out = call(services_, "render_config", Json::parse(args));
    EXPECT_TRUE(out.recognised);
    EXPECT_TRUE(out.answered);
    return out.result;
  }

  RecordingHandle handle_;
  Services services_{handle_};
};

TEST_F(RenderConfig, ArgumentsAreReadInOrderBeforeTheDialectIsJudged) {
  struct Case {
    const char* args;
    const char* error;
  };
  const std::string bad_config_error =
      "invalid args `config` for command `render_config`: invalid type: null, expected struct Device";
  // Config is judged first: a missing or malformed config is reported even when dialect or save is
  // also wrong. The dialect is then matched case-sensitively and may be a string or a one-key map.
  // save must be a real boolean, not the string "true" and not null.
  const Case cases[] = {
      {R"({})", "command render_config missing required key config"},
      {R"({"dialect": 5, "save": "no"})", "command render_config missing required key config"},
      {R"({"config": {"device": null}, "dialect": "nope"})", bad_config_error.c_str()},
      {R"({"config": null, "dialect": "cisco-cbs", "save": true})",
       "invalid args `config` for command `render_config`: invalid type: null, expected struct NetConfig"},
      {R"({"config": {}, "save": true})", "command render_config missing required key dialect"},
      {R"({"config": {}, "dialect": "Cisco-cbs"})",
       "invalid args `dialect` for command `render_config`: unknown variant `Cisco-cbs`, expected one of "
       "`cisco-cbs`, `cisco-cbs-lite`, `cisco-sg300`, `aruba-aos-s`, `aruba-aos-cx`, `netgear-fastpath`, "
       "`extreme-exos`, `extreme-voss`, `ubiquiti-edgeswitch`, `ubiquiti-unifi`"},
      {R"({"config": {}, "dialect": null, "save": true})",
       "invalid args `dialect` for command `render_config`: invalid type: null, expected string or map"},
      {R"({"config": {}, "dialect": "aruba-aos-s"})", "command render_config missing required key save"},
      {R"({"config": {}, "dialect": "aruba-aos-s", "save": "true"})",
       "invalid args `save` for command `render_config`: invalid type: string \"true\", expected a boolean"},
      {R"({"config": {}, "dialect": "cisco-cbs", "save": null})",
       "invalid args `save` for command `render_config`: invalid type: null, expected a boolean"},
      {R"({"config": {}, "dialect": "aruba-aos-s", "save": false})", kRefusal.c_str()},
      {R"({"config": {"device": {"hostname": "a"}}, "dialect": "extreme-exos", "save": true})", kRefusal.c_str()},
      {R"({"config": {}, "dialect": {"ubiquiti-unifi": null}, "save": true})", kRefusal.c_str()},
      // The refusal comes before rendering: a document the renderer refuses
      // still gets the dialect's refusal.
      {R"({"config": {"vlans": [{"id": 0}]}, "dialect": "netgear-fastpath", "save": true})", kRefusal.c_str()},
      {R"({"config": {"vlans": [{"id": 0}]}, "dialect": "cisco-cbs", "save": true})",
       "VLAN 0 is out of range (1-4094)."},
  };
  for (const auto& c : cases) {
    auto r = render(c.args);
    ASSERT_FALSE(r.ok()) << c.args;
    EXPECT_EQ(r.error(), c.error) << c.args;
  }
}

TEST_F(RenderConfig, AnswersLinesWarningsAndScriptInThatOrder) {
  // Unknown keys such as "extra" are ignored. An empty config still gives the configure terminal
  // and end frame, each line ending in a newline.
  auto empty = render(R"({"config": {}, "dialect": "cisco-cbs", "save": false, "extra": 1})");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(json::dump(*empty), R"({"lines":[],"warnings":[],"script":"configure terminal\nend\n"})");

  // An empty array is taken as a config, and save appends the copy line after end.
  auto saved = render(R"({"config": [], "dialect": "cisco-cbs", "save": true})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(json::dump(*saved),
            R"({"lines":[],"warnings":[],"script":"configure terminal\nend\ncopy running-config startup-config\n"})");

  // Uses the map form of the dialect. Jumbo frames add a warning, and each rendered line also
  // appears in the script.
  auto lite = render(R"({"config": {"global": {"ipRouting": true, "jumboFrames": true}},
                         "dialect": {"cisco-cbs-lite": null}, "save": false})");
  ASSERT_TRUE(lite.ok()) << lite.error();
  EXPECT_EQ(json::dump(*lite),
            R"({"lines":["ip routing","port jumbo-frame"],"warnings":["Jumbo frames turn on after the switch )"
            R"(reboots. Save to startup config, then reboot it when convenient."],"script":"configure terminal\n)"
            R"(ip routing\nport jumbo-frame\nend\n"})");

  auto sg300 = render(R"({"config": {"global": {"ipRouting": false}}, "dialect": "cisco-sg300", "save": true})");
  ASSERT_TRUE(sg300.ok()) << sg300.error();
  const auto& lines = (*sg300)["lines"];
  ASSERT_EQ(lines.size(), 1u);
  // The SG300 routing line is read back rather than spelled out; the test only requires that this
  // comment line appears in the script where it sits in lines.
  const std::string comment = lines[0].get<std::string>();
  EXPECT_EQ((*sg300)["script"].get<std::string>(),
            "configure terminal\n" + comment + "\nend\ncopy running-config startup-config\n")
      << "comment lines stay in the script";
}

}  // namespace
}  // namespace tv::lib
