// A valid configuration document edited by the input: values replaced by
// numbers, texts, flags or empty containers, keys and items removed or
// repeated, then read and rendered for every writable dialect. This reaches
// the checks behind a well-formed document that raw bytes seldom get to.

#include <cmath>

#include "config/net_config.hpp"
#include "render_all.hpp"
#include "support.hpp"

namespace {

using tv::json::Json;

// Base document that parses, so edits start from a valid shape: VLANs with and without IGMP
// settings and one removal, routes, a QoS map, profiles applied to port ranges, DHCP pools with
// one removal, and access flags.
const char* const kDocument = R"({
  "schema": "network-tool/config@1",
  "device": {"hostname": "stage-sw1", "vendor": "Cisco", "model": "CBS350-24P", "os": "cisco-cbs"},
  "global": {"ipRouting": true, "greenEthernet": false, "smartport": false, "igmpSnooping": true,
             "jumboFrames": true, "defaultGateway": "10.10.1.254", "saveToStartup": true},
  "vlans": [
    {"id": 1, "ip": "10.10.1.2/24"},
    {"id": 20, "name": "Dante Primary", "ip": "10.10.20.1/24",
     "igmp": {"snooping": true, "querier": true, "immediateLeave": true}},
    {"id": 21, "name": "Dante-Secondary", "igmp": {"snooping": true, "querier": true, "querierAddress": "10.10.21.1"}},
    {"id": 99, "remove": true}
  ],
  "routes": [{"prefix": "0.0.0.0/0", "nextHop": "10.10.1.254"},
             {"prefix": "192.168.50.0/24", "nextHop": "10.10.1.253"}],
  "qos": {"trust": "dscp", "profile": "av", "dscpToQueue": {"46": 4, "34": 3, "8": 1}},
  "portProfiles": {
    "dante": {"mode": "access", "vlan": 20, "qosTrust": true, "description": "Dante device"},
    "uplink": {"mode": "trunk", "nativeVlan": 1, "tagged": [20, 21, 30], "description": "Uplink"}
  },
  "ports": [
    {"range": "1-8", "profile": "dante"},
    {"range": "9", "profile": "dante", "vlan": 21, "description": "Stage box B"},
    {"range": "10-12, 14", "mode": "access", "vlan": 30, "shutdown": true},
    {"range": "gi1/0/23-24", "profile": "uplink", "shutdown": false}
  ],
  "dhcp": {"server": true, "pools": [
    {"name": "dante", "network": "10.10.20.0/24", "start": "10.10.20.100", "end": "10.10.20.200",
     "gateway": "10.10.20.1", "dns": ["10.10.1.254"], "domain": "av.local", "leaseDays": 1},
    {"name": "legacy", "remove": true}
  ]},
  "access": {"ssh": true, "telnet": false, "http": false, "https": true}
})";

// Pre-order, root first; the pointers hold only until the tree changes, which is why the caller
// rebuilds the list before each edit.
void collect(Json& v, std::vector<Json*>& out) {
  out.push_back(&v);
  if (v.is_structured())
    for (auto& child : v) collect(child, out);
}

// A byte under 38 picks from the 19-entry table, as a double in the first half and as an int64 in
// the second when whole and below 9e15: b=4 gives 8.0, b=23 gives integer 8, b=33 keeps 1e300 a
// double.
Json number(tv::fuzz::Choices& in) {
  static const double kNumbers[] = {0, 1, -1, 2, 8, 63, 64, 255, 256, 4093, 4094, 4095, 65535,
                                    65536, 4294967295.0, 4294967296.0, 0.5, 1e300, -0.0};
  std::uint8_t b = in.byte();
  if (b < 2 * std::size(kNumbers)) {
    double d = kNumbers[b % std::size(kNumbers)];
    if (b >= std::size(kNumbers) && std::fabs(d) < 9e15 && d == std::trunc(d))
      return static_cast<std::int64_t>(d);
    return d;
  }
  // Otherwise eight more bytes form a big-endian 64-bit value; an odd selector byte makes it
  // signed, an even one unsigned.
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = (u << 8) | in.byte();
  if (b & 1) return static_cast<std::int64_t>(u);
  return u;
}

// One byte picks among seven kinds; text runs to the next NUL byte or the end of input and is made
// valid UTF-8 before use.
Json value(tv::fuzz::Choices& in) {
  switch (in.byte() % 7) {
    case 0: return number(in);
    case 1: return tv::utf8::lossy(in.field('\0'));
    case 2: return true;
    case 3: return false;
    case 4: return nullptr;
    case 5: return Json::object();
    default: return Json::array();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  static const Json base = Json::parse(kDocument);
  Json doc = base;
  fuzz::Choices in(fuzz::as_text(data, size));
  // At most 16 edits, stopping once the input is used up rather than repeating the zero choices an
  // empty input gives.
  for (int edit = 0; edit < 16 && !in.rest().empty(); ++edit) {
    std::vector<Json*> nodes;
    collect(doc, nodes);
    // Two bytes make a 16-bit index, e.g. 0x01 then 0x02 gives 258, so nodes past the 256th are
    // reachable; the list always holds the root, so the modulo never divides by zero.
    std::size_t pick = ((std::size_t(in.byte()) << 8) | in.byte()) % nodes.size();
    Json& node = *nodes[pick];
    // Cases 0 and 1 both replace the node, giving replacement twice the weight of each other edit;
    // the root itself can be replaced.
    switch (in.byte() % 5) {
      case 0:
      case 1:
        node = value(in);
        break;
      case 2:
        // Remove one key or item, or insert a key with a value.
        if (node.is_object() && !node.empty()) {
          auto it = node.begin();
          std::advance(it, in.byte() % node.size());
          node.erase(it);
        } else if (node.is_array() && !node.empty()) {
          node.erase(node.begin() + in.byte() % node.size());
        }
        break;
      case 3:
        if (node.is_array() && !node.empty()) {
          // The item is copied out before push_back, which may reallocate the array and leave a
          // reference to its element dangling.
          Json copy = node[in.byte() % node.size()];
          node.push_back(std::move(copy));
        } else if (node.is_object()) {
          // An object cannot hold a key twice, so an existing key is overwritten here; only array
          // items are repeated.
          std::string key = utf8::lossy(in.field('\0'));
          node[key] = value(in);
        }
        break;
      // Wrapping keeps the content but changes its type, e.g. "vlan": 20 becomes "vlan": [20].
      default: {
        Json wrapped = Json::array();
        wrapped.push_back(node);
        node = std::move(wrapped);
        break;
      }
    }
  }
  // Both outcomes are checked: a read document goes through every dialect, a rejection must give a
  // UTF-8 message.
  auto parsed = config::parse_net_config(doc);
  if (parsed)
    fuzz::render_all(*parsed);
  else
    FUZZ_CHECK(utf8::valid(parsed.error()));
  return 0;
}
