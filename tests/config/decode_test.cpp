/*
 * Checks how parse_net_config turns parsed JSON into a NetConfig. Each test decodes small
 * documents, then either reads the fields of the Result or compares its error() text exactly.
 * expect_errors drives the tables of failing cases, so any change to an error's wording must be
 * matched here. Together the cases fix which document shapes are accepted, which values count as
 * absent, how integer widths are enforced, and which key is reported when several are wrong.
 */
#include <gtest/gtest.h>

#include "config/net_config.hpp"

namespace tv::config {
namespace {

using json::Json;

// Only parse_net_config failures come back as Result errors. Text that is not JSON would fail
// inside Json::parse instead, so every document in these tables is well-formed JSON.
Result<NetConfig> decode(const char* text) { return parse_net_config(Json::parse(text)); }

struct ErrorCase {
  const char* document;
  const char* error;
};

// Each case must fail. A case that decodes is reported with its document, and the loop goes on, so
// one run shows every broken case.
void expect_errors(std::initializer_list<ErrorCase> cases) {
  for (const auto& c : cases) {
    auto r = decode(c.document);
    if (r.ok()) {
      ADD_FAILURE() << c.document << " decoded";
    } else {
      EXPECT_EQ(r.error(), c.error) << c.document;
    }
  }
}

// The top level may be an object keyed by field name or an array read by position, and every
// section may be left out.
TEST(Decode, DocumentShapes) {
  // Both empty forms give the config with nothing set. The third shows that an unknown key is
  // skipped along with whatever it holds.
  for (const char* empty : {"{}", "[]", R"({"unknown": [1, 2]})"}) {
    auto r = decode(empty);
    ASSERT_TRUE(r.ok()) << empty << ": " << r.error();
    EXPECT_FALSE(r->schema);
    EXPECT_FALSE(r->device.hostname);
    EXPECT_TRUE(r->vlans.empty());
    EXPECT_TRUE(r->routes.empty());
    EXPECT_FALSE(r->qos);
    EXPECT_TRUE(r->port_profiles.empty());
    EXPECT_TRUE(r->ports.empty());
    EXPECT_FALSE(r->dhcp);
    EXPECT_FALSE(r->access);
  }
  // Array elements fill fields in order, schema first and device second. Fields past the end of a
  // short array keep their defaults.
  auto two = decode(R"(["network-tool/config@1", {"hostname": "sw"}])");
  ASSERT_TRUE(two.ok()) << two.error();
  EXPECT_EQ(two->schema, "network-tool/config@1");
  EXPECT_EQ(two->device.hostname, "sw");

  // Null on schema, qos, dhcp or access means absent, the same as omitting the key. The table
  // below shows that null is refused for device, global, vlans, portProfiles and ports.
  auto sections_null = decode(R"({"schema": null, "qos": null, "dhcp": null, "access": null})");
  ASSERT_TRUE(sections_null.ok()) << sections_null.error();
  EXPECT_FALSE(sections_null->qos);
  EXPECT_FALSE(sections_null->dhcp);
  EXPECT_FALSE(sections_null->access);

  // The first case fills ten positional fields with acceptable values and adds an eleventh
  // element, so only the length check can fail. The last two cases follow the same byte order:
  // dhcp is reported ahead of qos, and hostname ahead of os.
  expect_errors({
      {R"([null, {}, {}, [], [], null, {}, [], null, null, 1])",
       "invalid length 11, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct NetConfig"},
      {R"("config")", "invalid type: string \"config\", expected struct NetConfig"},
      {"7", "invalid type: integer `7`, expected struct NetConfig"},
      {R"({"device": null})", "invalid type: null, expected struct Device"},
      {R"({"global": null})", "invalid type: null, expected struct Global"},
      {R"({"vlans": null})", "invalid type: null, expected a sequence"},
      {R"({"routes": {}})", "invalid type: map, expected a sequence"},
      {R"({"portProfiles": null})", "invalid type: null, expected a map"},
      {R"({"ports": null})", "invalid type: null, expected a sequence"},
      {R"({"schema": 1})", "invalid type: integer `1`, expected a string"},
      // Keys are visited in byte order: access sorts before vlans.
      {R"({"vlans": 1, "access": 2})", "invalid type: integer `2`, expected struct Access"},
      {R"({"qos": 5, "dhcp": true})", "invalid type: boolean `true`, expected struct Dhcp"},
      {R"({"device": {"os": 1, "hostname": 2}})", "invalid type: integer `2`, expected a string"},
  });
}

// Each integer is checked against the width named in its error (u8, u16 or u32). A number written
// with a fraction or an exponent is refused even when it is whole, and 1e1 is echoed as `10.0`.
// Numeric strings are not converted.
TEST(Decode, IntegerKindsAndRanges) {
  expect_errors({
      {R"({"vlans": [{"id": 70000}]})", "invalid value: integer `70000`, expected u16"},
      {R"({"vlans": [{"id": -1}]})", "invalid value: integer `-1`, expected u16"},
      {R"({"vlans": [{"id": 10.0}]})", "invalid type: floating point `10.0`, expected u16"},
      {R"({"vlans": [{"id": 1e1}]})", "invalid type: floating point `10.0`, expected u16"},
      {R"({"vlans": [{"id": 2.5}]})", "invalid type: floating point `2.5`, expected u16"},
      {R"({"vlans": [{"id": "10"}]})", "invalid type: string \"10\", expected u16"},
      {R"({"qos": {"dscpToQueue": {"46": 300}}})", "invalid value: integer `300`, expected u8"},
      {R"({"qos": {"dscpToQueue": null}})", "invalid type: null, expected a map"},
      {R"({"dhcp": {"pools": [{"name": "p", "leaseDays": 4294967296}]}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"ports": [{"range": "1", "tagged": [1, 65536]}]})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"portProfiles": {"p": {"nativeVlan": true}}})",
       "invalid type: boolean `true`, expected u16"},
  });
  // These are the accepted edges: 65535 and 0 for a u16 VLAN id, and 4294967295 for the u32 lease.
  // The dscpToQueue key "x" decodes because keys are plain text at this stage.
  auto ok = decode(R"({"vlans": [{"id": 65535}, {"id": 0}],
                       "dhcp": {"pools": [{"name": "p", "leaseDays": 4294967295}]},
                       "qos": {"dscpToQueue": {"x": 1, "46": 255}}})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->vlans[0].id, 65535);
  EXPECT_EQ(ok->vlans[1].id, 0);
  EXPECT_EQ(ok->dhcp->pools[0].lease_days, 4294967295u);
  EXPECT_EQ(ok->qos->dscp_to_queue.at("x"), 1);
}

// An object needs its required fields (id, nextHop, name). An array may stop right after them, but
// [] fails because it lacks even those. The error gives the full field count: 5 for Vlan, 2 for
// Route, 9 for DhcpPool. remove refuses null, yet leaving it out gives false.
TEST(Decode, RecordsByKeyAndByPosition) {
  expect_errors({
      {R"({"vlans": [{"name": "a"}]})", "missing field `id`"},
      {R"({"vlans": [[]]})", "invalid length 0, expected struct Vlan with 5 elements"},
      {R"({"vlans": [[10, null, null, null, null]]})", "invalid type: null, expected a boolean"},
      {R"({"vlans": [[10, null, null, null, false, 1]]})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"vlans": [{"id": 10, "remove": null}]})", "invalid type: null, expected a boolean"},
      {R"({"vlans": [{"id": 10, "igmp": 3}]})", "invalid type: integer `3`, expected struct VlanIgmp"},
      {R"({"vlans": [5]})", "invalid type: integer `5`, expected struct Vlan"},
      {R"({"routes": [["10.0.0.0/8"]]})", "invalid length 1, expected struct Route with 2 elements"},
      {R"({"routes": [{"prefix": "10.0.0.0/8"}]})", "missing field `nextHop`"},
      {R"({"routes": [{"prefix": null, "nextHop": "1.1.1.1"}]})",
       "invalid type: null, expected a string"},
      {R"({"dhcp": {"pools": [{}]}})", "missing field `name`"},
      {R"({"dhcp": {"pools": [[]]}})", "invalid length 0, expected struct DhcpPool with 9 elements"},
      {R"({"dhcp": {"pools": [{"name": "p", "network": null}]}})",
       "invalid type: null, expected a string"},
      {R"({"dhcp": {"pools": [{"name": "p", "dns": null}]}})", "invalid type: null, expected a sequence"},
      {R"({"dhcp": {"pools": null}})", "invalid type: null, expected a sequence"},
      {R"({"access": {"ssh": "yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"global": {"ipRouting": 1}})", "invalid type: integer `1`, expected a boolean"},
  });

  // [10] fills only id, while the second row fills all five Vlan fields. Its igmp is positional
  // too (snooping, querier, querierAddress), with immediateLeave left absent. The route and the
  // pool (name only) are read the same way.
  auto by_position = decode(R"({"vlans": [[10], [20, "b", " 10.0.0.1/8 ", [true, false, "1.2.3.4"], true]],
                                "routes": [["0.0.0.0/0", "10.0.0.1"]],
                                "dhcp": {"pools": [["p"]]}})");
  ASSERT_TRUE(by_position.ok()) << by_position.error();
  const auto& v = by_position->vlans;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].id, 10);
  EXPECT_FALSE(v[0].name);
  EXPECT_FALSE(v[0].igmp);
  EXPECT_FALSE(v[0].remove);
  EXPECT_EQ(v[1].name, "b");
  EXPECT_EQ(v[1].ip, " 10.0.0.1/8 ") << "texts are kept as written";
  ASSERT_TRUE(v[1].igmp);
  EXPECT_EQ(v[1].igmp->snooping, true);
  EXPECT_EQ(v[1].igmp->querier, false);
  EXPECT_EQ(v[1].igmp->querier_address, "1.2.3.4");
  EXPECT_FALSE(v[1].igmp->immediate_leave);
  EXPECT_TRUE(v[1].remove);
  EXPECT_EQ(by_position->routes[0].next_hop, "10.0.0.1");
  EXPECT_EQ(by_position->dhcp->pools[0].network, "") << "absent network is an empty text";

  // An empty string stays a present value. Null on the optional name means absent, whereas on a
  // pool's network null is refused and omission gives an empty text.
  auto blanks = decode(R"({"device": {"hostname": ""}, "vlans": [{"id": 5, "ip": "", "name": null}]})");
  ASSERT_TRUE(blanks.ok());
  EXPECT_EQ(blanks->device.hostname, "") << "a blank text stays present";
  EXPECT_EQ(blanks->vlans[0].ip, "");
  EXPECT_FALSE(blanks->vlans[0].name) << "null is absent";
}

// A mode is a bare string or a map with exactly one key whose value is null. Variant names match
// case-sensitively.
TEST(Decode, PortModeForms) {
  struct Case {
    const char* mode;
    const char* error;  // nullptr: decodes
    PortMode want;
  };
  const Case cases[] = {
      {R"("access")", nullptr, PortMode::access},
      {R"("trunk")", nullptr, PortMode::trunk},
      {R"({"trunk": null})", nullptr, PortMode::trunk},
      {R"("Trunk")", "unknown variant `Trunk`, expected `access` or `trunk`", {}},
      {R"({"hybrid": null})", "unknown variant `hybrid`, expected `access` or `trunk`", {}},
      {R"({"trunk": 1})", "invalid type: integer `1`, expected unit", {}},
      {R"({})", "invalid value: map, expected map with a single key", {}},
      {R"({"access": null, "trunk": null})", "invalid value: map, expected map with a single key", {}},
      {R"(1)", "invalid type: integer `1`, expected string or map", {}},
      {R"(["trunk"])", "invalid type: sequence, expected string or map", {}},
  };
  for (const auto& c : cases) {
    // Each mode text becomes the mode of profile p. The three closing braces end p, portProfiles
    // and the document.
    const std::string doc = std::string(R"({"portProfiles": {"p": {"mode": )") + c.mode + "}}}";
    auto r = decode(doc.c_str());
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.mode;
      EXPECT_EQ(r.error(), c.error) << c.mode;
    } else {
      ASSERT_TRUE(r.ok()) << c.mode << ": " << r.error();
      EXPECT_EQ(r->port_profiles.at("p").mode, c.want) << c.mode;
    }
  }
  auto null_mode = decode(R"({"portProfiles": {"p": {"mode": null}}})");
  ASSERT_TRUE(null_mode.ok());
  EXPECT_FALSE(null_mode->port_profiles.at("p").mode);
}

// A port row is accepted only as an object, unlike a profile. range is read first and profile
// second, so their type errors win over description, which sorts earlier. With range 1 and
// description 2, the range is reported. The remaining settings go in byte order, so mode fails
// before shutdown.
TEST(Decode, PortRowsReadOwnKeysFirst) {
  expect_errors({
      {R"({"ports": [["1"]]})", "invalid type: sequence, expected struct PortAssignment"},
      {R"({"ports": [null]})", "invalid type: null, expected struct PortAssignment"},
      {R"({"ports": [{"vlan": "x"}]})", "missing field `range`"},
      {R"({"ports": [{"range": 1, "description": 2}]})", "invalid type: integer `1`, expected a string"},
      {R"({"ports": [{"range": "1", "profile": 3, "description": 2}]})",
       "invalid type: integer `3`, expected a string"},
      {R"({"ports": [{"range": null}]})", "invalid type: null, expected a string"},
      {R"({"ports": [{"range": "1", "tagged": null}]})", "invalid type: null, expected a sequence"},
      // Settings are read in key byte order: description before vlan.
      {R"({"ports": [{"range": "1", "vlan": "x", "description": 5}]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"ports": [{"range": "1", "shutdown": 1, "mode": "x"}]})",
       "unknown variant `x`, expected `access` or `trunk`"},
  });

  // The unknown key extra is skipped, and null vlan and profile are absent. tagged keeps its
  // written order [3, 1], and the empty description stays present.
  auto row = decode(R"({"ports": [{"range": "1-4", "vlan": null, "extra": {"x": 1}, "profile": null,
                                   "mode": "trunk", "nativeVlan": 5, "tagged": [3, 1],
                                   "qosTrust": false, "description": "", "shutdown": true}]})");
  ASSERT_TRUE(row.ok()) << row.error();
  const auto& r = row->ports.at(0);
  EXPECT_EQ(r.range, "1-4");
  EXPECT_FALSE(r.profile);
  EXPECT_FALSE(r.settings.vlan);
  EXPECT_EQ(r.settings.mode, PortMode::trunk);
  EXPECT_EQ(r.settings.native_vlan, 5);
  EXPECT_EQ(r.settings.tagged, (std::vector<std::uint16_t>{3, 1}));
  EXPECT_EQ(r.settings.qos_trust, false);
  EXPECT_EQ(r.settings.description, "");
  EXPECT_EQ(r.settings.shutdown, true);

  // A positional profile has seven fields: mode, vlan, nativeVlan, tagged, qosTrust, description,
  // shutdown. An eighth element fails.
  auto profile_array = decode(
      R"({"portProfiles": {"cam": ["access", 20, null, [], true, "Camera", false]}})");
  ASSERT_TRUE(profile_array.ok()) << profile_array.error();
  const auto& p = profile_array->port_profiles.at("cam");
  EXPECT_EQ(p.mode, PortMode::access);
  EXPECT_EQ(p.vlan, 20);
  EXPECT_FALSE(p.native_vlan);
  EXPECT_EQ(p.qos_trust, true);
  EXPECT_EQ(p.description, "Camera");
  EXPECT_EQ(p.shutdown, false);
  expect_errors({{R"({"portProfiles": {"p": [null, null, null, [], null, null, null, null]}})",
                  "invalid length 8, expected fewer elements in array"}});
}

}  // namespace
}  // namespace tv::config
