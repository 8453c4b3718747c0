/*
 * Reads IGMP snooping group tables into MulticastEntry records and writes them as JSON. On each
 * line the group is the first token whose first octet is 224 to 239. A VLAN is looked for only
 * before the group, and ports only after it. Lines with the same VLAN and group merge into the
 * first entry for that pair, which gains only ports it does not yet hold, in order of first
 * appearance.
 */
#include "drivers/parse_multicast.hpp"

#include <span>
#include <unordered_map>

#include "drivers/text.hpp"
#include "drivers/tokens.hpp"

namespace tv::drivers {

namespace {

// IPv4 addresses and the words v1, v2 and v3 are passed over even when they look like interface
// names. A token "a,b" adds "a" and then "b"; empty pieces from ",," or a trailing comma are
// dropped.
void port_tokens(std::span<const std::string_view> tokens, std::vector<std::string>& out) {
  for (auto t : tokens) {
    if (!is_interface_name(t) || parse_ipv4_token(t)) continue;
    if (equals_ci(t, "v1") || equals_ci(t, "v2") || equals_ci(t, "v3")) continue;
    std::size_t start = 0;
    while (start <= t.size()) {
      std::size_t comma = t.find(',', start);
      std::size_t end = comma == std::string_view::npos ? t.size() : comma;
      if (end > start) out.emplace_back(t.substr(start, end - start));
      start = end + 1;
    }
  }
}

bool is_group_address(std::string_view token) {
  auto a = parse_ipv4_token(token);
  if (!a) return false;
  unsigned first = *a >> 24;
  return first >= 224 && first <= 239;
}

}  // namespace

std::vector<std::string> multicast_port_tokens(const std::vector<std::string_view>& tokens) {
  std::vector<std::string> out;
  port_tokens(tokens, out);
  return out;
}

std::vector<MulticastEntry> parse_multicast_groups(std::string_view text) {
  std::vector<MulticastEntry> out;
  // (vlan or 0 when absent, group text) -> index in `out`; VLAN 0 is never valid.
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::string_view> tokens;
  std::vector<std::string> ports;
  for_each_line(text, [&](std::string_view line) {
    tokenize(line, tokens);
    std::size_t g = 0;
    while (g < tokens.size() && !is_group_address(tokens[g])) ++g;
    if (g == tokens.size()) return;
    std::optional<std::uint16_t> vlan;
    for (std::size_t i = 0; i < g && !vlan; ++i) vlan = parse_vlan_cell(tokens[i]);
    ports.clear();
    port_tokens(std::span(tokens).subspan(g + 1), ports);

    std::string key = std::to_string(vlan.value_or(0));
    key += ' ';
    key += tokens[g];
    // try_emplace stores out.size() only for a new key; a known key keeps its existing index.
    auto [it, fresh] = index.try_emplace(std::move(key), out.size());
    if (fresh) {
      out.push_back({vlan, std::string(tokens[g]), ports});
      return;
    }
    auto& known = out[it->second].ports;
    // A linear search keeps the list in insertion order. A port repeated within one merged line is
    // added once, but a new entry copies its line's ports as they are.
    for (auto& p : ports) {
      bool held = false;
      for (const auto& k : known)
        if (k == p) held = true;
      if (!held) known.push_back(std::move(p));
    }
  });
  return out;
}

json::OJson to_json(const std::vector<MulticastEntry>& entries) {
  json::OJson out = json::OJson::array();
  for (const auto& e : entries) {
    json::OJson o = json::OJson::object();
    o["vlan"] = e.vlan ? json::OJson(*e.vlan) : json::OJson(nullptr);
    o["group"] = e.group;
    o["ports"] = e.ports;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace tv::drivers
