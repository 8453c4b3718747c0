/*
 * Tests the parsing of port settings out of a running config. `parse_vlan_list`,
 * `normalize_interface_name` and `expand_interface_range` are checked on their own first.
 * `parse_port_config` then takes an optional listing of port names plus the config text and
 * returns the ports in the order their headings first name them, the VLAN names, and the listing
 * echoed as `names`. It is also tested with `to_json`. The tests check that the number of ports
 * named by range headings stays bounded, per heading and over the whole read.
 */
#include "drivers/parse_port_config.hpp"

#include <gtest/gtest.h>

namespace tv::drivers {
namespace {

using Vlans = std::vector<std::uint16_t>;
using Names = std::vector<std::string>;

// Linear search over the parsed ports that returns the first one with this exact name, or
// `nullptr`.
const PortConfigEntry* find(const PortConfigResult& r, std::string_view name) {
  for (const auto& p : r.ports)
    if (p.name == name) return &p;
  return nullptr;
}

// `4090-5000` is cut at 4094, and a reversed range gives nothing. An end or a single value beyond
// 16 bits (`70000`, `65537`) empties its piece. Spaces and a leading `+` are accepted, empty
// pieces are skipped, and duplicates are kept in order.
TEST(VlanList, RangesAreBoundedAndNeverWrap) {
  struct Case {
    const char* in;
    Vlans out;
  } cases[] = {
      {"10,20-22", {10, 20, 21, 22}},
      {"4090-5000", {4090, 4091, 4092, 4093, 4094}},
      {"5-3", {}},
      {"word", {}},
      {" 7 , 9 - 10 ,+11", {7, 9, 10, 11}},
      {"30,20,30", {30, 20, 30}},
      {"4090-70000", {}},
      {"70000", {}},
      {"65537", {}},
      {"1,,2", {1, 2}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_vlan_list(c.in), c.out) << c.in;
  // A range yields at most 4094 values: `0-4094` stops at 4093, and `0-65535` is cut to the same
  // count.
  auto all = parse_vlan_list("0-4094");
  ASSERT_EQ(all.size(), 4094u);
  EXPECT_EQ(all.front(), 0);
  EXPECT_EQ(all.back(), 4093);
  EXPECT_EQ(parse_vlan_list("0-65535").size(), 4094u);
}

TEST(InterfaceNames, NormaliseAndExpand) {
  // Long names become a short lower-case prefix; surrounding spaces, and the space before a
  // number, are removed.
  EXPECT_EQ(normalize_interface_name("GigabitEthernet1/0/5"), "gi1/0/5");
  EXPECT_EQ(normalize_interface_name(" Port-channel 2 "), "po2");
  EXPECT_EQ(normalize_interface_name("te1/0/1"), "te1/0/1");
  EXPECT_EQ(normalize_interface_name("1/1/7"), "1/1/7");
  EXPECT_EQ(normalize_interface_name("TwentyFiveGigE1/0/1"), "twe1/0/1");
  EXPECT_EQ(normalize_interface_name("ge-0"), "ge-0");

  // Only a last number after a `/` is expanded. A reversed range gives nothing, and without a
  // slash or with a non-digit start the text stays one name.
  EXPECT_EQ(expand_interface_range("gi1/0/1-4"), (Names{"gi1/0/1", "gi1/0/2", "gi1/0/3", "gi1/0/4"}));
  EXPECT_EQ(expand_interface_range("gi1/0/8-1"), Names{});
  EXPECT_EQ(expand_interface_range("gi1-4"), Names{"gi1-4"});
  EXPECT_EQ(expand_interface_range("gi1/0/x-4"), Names{"gi1/0/x-4"});
  EXPECT_EQ(expand_interface_range("gi1/0/4294967295-4294967295"), Names{"gi1/0/4294967295"});
  // Huge ranges name no port instead of hanging the read.
  EXPECT_EQ(expand_interface_range("gi1/0/1-4294967295"), Names{});
  // `0-4096` would be 4097 names, one more than the 4096 allowed, so it names none; `1-4096` is
  // exactly the bound.
  EXPECT_EQ(expand_interface_range("gi1/0/0-4096").size(), 0u);
  EXPECT_EQ(expand_interface_range("gi1/0/1-4096").size(), 4096u);
  // 4294967296 does not fit in 32 bits, so the text is not read as a range and is kept as written.
  EXPECT_EQ(expand_interface_range("gi1/0/1-4294967296"), Names{"gi1/0/1-4294967296"});
}

TEST(PortConfig, RangesModesAndBlocks) {
  // Several rules are traced in this config. An unindented `switchport mode access` still applies
  // to `gi1/0/14`, but the `logging host` line ends that block, so VLAN 99 is lost. A blank line
  // does not end the block of `gi1/0/15`, while `exit` does, so VLAN 5 is lost. The headings
  // `interface vlan 10`, `Loopback1`, `oob` and the oversized range name no port. A quoted
  // description loses its quotes.
  auto r = parse_port_config({}, R"(hostname sw
interface range gi1/0/1-4,gi1/0/7
 switchport access vlan 20
!
interface GigabitEthernet1/0/10
 switchport mode trunk
 switchport trunk native vlan 5
 switchport trunk allowed vlan add 10,20-22
interface gi1/0/11
 vlan pvid 10
 vlan tagging 30,20,30
interface gi1/0/12
 switchport trunk native vlan 5
 switchport trunk allowed vlan 10
interface gi1/0/13
 description "Stage left"
interface gi1/0/14
switchport mode access
 shutdown
 qos trust dscp
logging host 1.2.3.4
 switchport access vlan 99
interface gi1/0/15

 switchport access vlan 70000
 switchport mode general
 switchport general pvid 7
 switchport general allowed vlan add 30 untagged
 switchport general allowed vlan add 40 tagged
 switchport trunk allowed vlan remove 40
 no shutdown
exit
 switchport access vlan 5
interface gi1/0/1
 description
interface vlan 10
 switchport access vlan 3
interface Loopback1
interface oob
interface gi1/0/20-4294967295
 switchport access vlan 3
interface Port-channel1
 description 'uplink'
)");
  std::vector<std::string> order;
  for (const auto& p : r.ports) order.push_back(p.name);
  // Ports come out in the order a heading first names them. `gi1/0/1` appears again later without
  // moving, and the long names are stored in normalised form.
  EXPECT_EQ(order, (Names{"gi1/0/1", "gi1/0/2", "gi1/0/3", "gi1/0/4", "gi1/0/7", "gi1/0/10", "gi1/0/11",
                          "gi1/0/12", "gi1/0/13", "gi1/0/14", "gi1/0/15", "po1"}));
  for (auto name : {"gi1/0/2", "gi1/0/3", "gi1/0/4", "gi1/0/7"}) {
    EXPECT_EQ(find(r, name)->vlan, 20) << name;
    EXPECT_EQ(find(r, name)->mode, "access") << name;
  }
  // Named again by a later heading: the settings accumulate.
  EXPECT_EQ(find(r, "gi1/0/1")->vlan, 20);
  // A `description` with no text still gives an empty description.
  EXPECT_EQ(find(r, "gi1/0/1")->description, "");

  auto* trunk = find(r, "gi1/0/10");
  EXPECT_EQ(trunk->mode, "trunk");
  EXPECT_EQ(trunk->native_vlan, 5);
  // `allowed vlan add 10,20-22` expands the range into the tagged list.
  EXPECT_EQ(trunk->tagged, (Vlans{10, 20, 21, 22}));

  auto* pvid = find(r, "gi1/0/11");
  EXPECT_EQ(pvid->mode, "trunk");
  EXPECT_EQ(pvid->native_vlan, 10);
  EXPECT_EQ(pvid->vlan, std::nullopt);
  // `vlan pvid` sets the native VLAN and trunk mode, not the access VLAN; `vlan tagging 30,20,30`
  // is stored sorted with each VLAN once.
  EXPECT_EQ(pvid->tagged, (Vlans{20, 30}));

  auto* lost_native = find(r, "gi1/0/12");
  EXPECT_EQ(lost_native->mode, "trunk");
  // Here the native VLAN 5 given earlier in the block is empty after `switchport trunk allowed
  // vlan 10` without `add`.
  EXPECT_EQ(lost_native->native_vlan, std::nullopt);

  auto* described = find(r, "gi1/0/13");
  EXPECT_EQ(described->description, "Stage left");
  EXPECT_FALSE(described->mode || described->vlan || described->native_vlan);

  auto* closed = find(r, "gi1/0/14");
  EXPECT_EQ(closed->mode, "access");
  EXPECT_TRUE(closed->shutdown);
  EXPECT_TRUE(closed->qos_trust);
  EXPECT_EQ(closed->vlan, std::nullopt);  // the block ended at "logging"

  auto* general = find(r, "gi1/0/15");
  EXPECT_EQ(general->mode, "general");
  EXPECT_EQ(general->vlan, std::nullopt);  // 70000 is no VLAN
  EXPECT_EQ(general->native_vlan, 7);
  // VLAN 30 was given as untagged and so is not in the list. VLAN 40 stays in it despite the later
  // `trunk allowed vlan remove 40`, and `no shutdown` leaves `shutdown` false.
  EXPECT_EQ(general->tagged, Vlans{40});
  EXPECT_FALSE(general->shutdown);

  EXPECT_EQ(find(r, "po1")->description, "uplink");
}

TEST(PortConfig, ListingFiltersEntries) {
  // With a listing, a heading for a port it does not name gives no entry, and `names` returns the
  // listing as given.
  auto r = parse_port_config({"gi1/0/1"}, "interface gi1/0/1\n description a\ninterface gi1/0/2\n description b\n");
  ASSERT_EQ(r.ports.size(), 1u);
  EXPECT_EQ(r.ports[0].name, "gi1/0/1");
  EXPECT_EQ(r.names, Names{"gi1/0/1"});
}

TEST(PortConfig, ListingKeepsRangesToListedPortsInHeadingOrder) {
  const Names listing{"gi1/0/3", "po1", "gi1/0/01", "gi1/0/2", "te1/0/1"};
  // The ports come out in heading order, not listing order. The range gives only the listed
  // `gi1/0/2` and `gi1/0/3`, each once although named twice. `gi1/0/01` matches only its own
  // spelling, the oversized range names nothing, and `te1/0/1` has no heading. `10-12,11` becomes
  // `{10, 11, 12}`.
  auto r = parse_port_config(listing, "interface range gi1/0/1-4,gi1/0/1-4\n"
                                      " switchport trunk allowed vlan 10-12,11\n"
                                      "interface gi1/0/01\n"
                                      " shutdown\n"
                                      "interface range gi1/0/1-4294967295\n"
                                      " description never\n"
                                      "interface Port-channel1\n"
                                      " description up\n");
  std::vector<PortConfigEntry> want = {
      {"gi1/0/2", {}, "trunk", {}, {}, {10, 11, 12}, false, false},
      {"gi1/0/3", {}, "trunk", {}, {}, {10, 11, 12}, false, false},
      {"gi1/0/01", {}, {}, {}, {}, {}, false, true},
      {"po1", "up", {}, {}, {}, {}, false, false},
  };
  EXPECT_EQ(r.ports, want);
}

TEST(PortConfig, HeadingNamesAreBoundedInTotal) {
  // All names in one heading together count against a bound of 4096. Exactly 4096 passes, and one
  // more name drops the whole heading, even when that name repeats an earlier one. A single range
  // piece over the bound drops only that piece.
  struct Case {
    std::string heading;
    std::size_t ports;
  } cases[] = {
      {"interface range gi1/0/1-4096", 4096},
      {"interface range gi1/0/1-2048,gi1/1/1-2048", 4096},
      {"interface range gi1/0/1-2048,gi1/1/1-2048,gi1/2/1", 0},
      {"interface range gi1/0/1-4096,gi1/0/1", 0},
      // A range over the bound names no port; the heading's other names stay.
      {"interface range gi1/0/1-5000,gi1/1/1", 1},
  };
  for (const auto& c : cases) {
    auto r = parse_port_config({}, c.heading + "\n description x\n");
    EXPECT_EQ(r.ports.size(), c.ports) << c.heading;
  }
}

// Without a listing nothing filters the headings, so the bound is on the
// whole read: a heading that would pass it names no port, later ones that fit
// still do.
TEST(PortConfig, PortsAreBoundedOverTheWholeRead) {
  // Builds one heading per `k` from `first` to `last`, `interface gi1/k/<range>`, each followed by
  // `setting`.
  auto headings = [](int first, int last, const std::string& range, const std::string& setting) {
    std::string s;
    for (int k = first; k <= last; ++k) s += "interface gi1/" + std::to_string(k) + "/" + range + "\n" + setting;
    return s;
  };
  struct Case {
    const char* what;
    std::string config;
    std::size_t ports;
    const char* first, *last;
  } cases[] = {
      {"300 full headings", headings(1, 300, "1-4096", " shutdown\n"), 4096, "gi1/1/1", "gi1/1/4096"},
      {"two full trunks", headings(1, 2, "1-4096", " switchport trunk allowed vlan 1-4094\n"), 4096,
       "gi1/1/1", "gi1/1/4096"},
      {"a later heading that fits", headings(1, 1, "1-4000", "") + headings(2, 2, "1-97", "") +
       headings(3, 3, "1-96", ""), 4096, "gi1/1/1", "gi1/3/96"},
      {"the same ports again", headings(1, 1, "1-4096", "") + "interface range gi1/1/1-4096\n", 4096,
       "gi1/1/1", "gi1/1/4096"},
  };
  for (const auto& c : cases) {
    auto r = parse_port_config({}, c.config);
    ASSERT_EQ(r.ports.size(), c.ports) << c.what;
    EXPECT_EQ(r.ports.front().name, c.first) << c.what;
    EXPECT_EQ(r.ports.back().name, c.last) << c.what;
  }
  // A heading over the bound is passed over whole, also for the ports it
  // shares with earlier headings; one naming known ports only still counts.
  auto r = parse_port_config({}, headings(1, 1, "1-4096", "") +
                                     "interface range gi1/1/1,gi1/2/1\n shutdown\n"
                                     "interface range gi1/1/2,gi1/1/3\n description kept\n");
  ASSERT_EQ(r.ports.size(), 4096u);
  EXPECT_FALSE(find(r, "gi1/1/1")->shutdown);
  EXPECT_EQ(find(r, "gi1/1/3")->description, "kept");
  EXPECT_EQ(find(r, "gi1/2/1"), nullptr);
}

TEST(PortConfig, LongVlanListsOnWideRangesKeepEachVlanOnce) {
  // 16 copies of `1-4094` on a 4096-port heading, filtered down to two listed ports: each keeps
  // every VLAN from 1 to 4094 exactly once.
  std::string pieces;
  for (int i = 0; i < 16; ++i) pieces += (i ? "," : "") + std::string("1-4094");
  const std::string config = "interface gi1/0/1-4096\n switchport trunk allowed vlan " + pieces + "\n";
  auto r = parse_port_config({"gi1/0/7", "gi1/0/9"}, config);
  ASSERT_EQ(r.ports.size(), 2u);
  for (const auto& p : r.ports) {
    ASSERT_EQ(p.tagged.size(), 4094u) << p.name;
    EXPECT_EQ(p.tagged.front(), 1);
    EXPECT_EQ(p.tagged.back(), 4094);
    EXPECT_EQ(p.mode, "trunk");
  }
}

TEST(PortConfig, VlanNames) {
  // `vlan name` strips quotes and ignores a non-numeric id, and with no text gives an empty name.
  // A `name` line inside `interface vlan 20` names VLAN 20. The `hostname` line ends the
  // `interface vlan 30` block, so `Late` is lost. VLAN 70000 is ignored, and the later `vlan name
  // 10` replaces `Video Net`.
  auto r = parse_port_config({}, "vlan name 10 \"Video Net\"\n"
                                 "vlan name 2 'Control'\n"
                                 "vlan name x Bad\n"
                                 "vlan name 11\n"
                                 "interface vlan 20\n"
                                 " ip address 1.2.3.4 255.0.0.0\n"
                                 " name \"Audio's\"\n"
                                 "interface vlan 30\n"
                                 "hostname x\n"
                                 " name Late\n"
                                 "interface vlan 70000\n"
                                 " name Wide\n"
                                 "vlan name 10 Replaced\n");
  std::map<std::uint16_t, std::string> want{{2, "Control"}, {10, "Replaced"}, {11, ""}, {20, "Audio's"}};
  EXPECT_EQ(r.vlan_names, want);
  auto j = to_json(r);
  // JSON keys are decimal strings in numeric order, so `"2"` comes before `"10"`.
  EXPECT_EQ(json::dump(j["vlanNames"]), R"({"2":"Control","10":"Replaced","11":"","20":"Audio's"})");
}

TEST(PortConfig, JsonLeavesOutAbsentFields) {
  PortConfigResult r;
  // `gi1` has no mode, VLANs or tagged list, and `gi2` has no description. The absent optionals
  // and the empty tagged list are left out of the JSON, while both booleans always appear, and
  // `names` and `vlanNames` appear even when empty.
  r.ports.push_back({"gi1", "d", {}, {}, {}, {}, false, true});
  r.ports.push_back({"gi2", {}, "trunk", 1, 2, {3, 4}, true, false});
  EXPECT_EQ(json::dump(to_json(r)),
            R"({"names":[],"ports":[{"name":"gi1","description":"d","qosTrust":false,"shutdown":true},)"
            R"({"name":"gi2","mode":"trunk","vlan":1,"nativeVlan":2,"tagged":[3,4],"qosTrust":true,"shutdown":false}],)"
            R"("vlanNames":{}})");
}

}  // namespace
}  // namespace tv::drivers
