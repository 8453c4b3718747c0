/*
 * Reads MAC address tables of varied layouts into MacEntry records and writes them as JSON. A line
 * naming both "port" and "vlan" is a header: it decides, for the lines after it, which of those
 * two columns comes first. Every other line holding a MAC token becomes one entry. Its other
 * tokens become position-tagged candidates, and the VLAN, the port (through pick_port_token) and a
 * kind word from mac_kind_words are drawn from them. Lines without a MAC are skipped.
 */
#include "drivers/parse_mac.hpp"

#include "drivers/text.hpp"
#include "drivers/tokens.hpp"

namespace tv::drivers {

// Skips the left-out position and any token that is not an interface name. A token with a port
// mark is returned at once; otherwise the first or the last remaining name is returned, depending
// on prefer_first.
std::optional<Candidate> pick_port_token(const std::vector<Candidate>& candidates, bool prefer_first,
                                         std::optional<std::size_t> leave_out) {
  const Candidate* first = nullptr;
  const Candidate* last = nullptr;
  for (const auto& c : candidates) {
    if (leave_out && c.position == *leave_out) continue;
    if (!is_interface_name(c.token)) continue;
    if (has_port_mark(c.token)) return c;
    if (!first) first = &c;
    last = &c;
  }
  if (!first) return std::nullopt;
  return prefer_first ? *first : *last;
}

namespace {

// Position of the first occurrence of `word` (lower case) in `line`,
// compared without regard to ASCII case.
std::size_t find_ci(std::string_view line, std::string_view word) {
  // Bounded so that substr never starts past the end of line. A word longer than the line gives
  // npos.
  for (std::size_t i = 0; i + word.size() <= line.size(); ++i)
    if (starts_with_ci(line.substr(i), word)) return i;
  return std::string_view::npos;
}

}  // namespace

std::vector<MacEntry> parse_mac_table(std::string_view text) {
  std::vector<MacEntry> out;
  bool port_first = false;
  std::vector<std::string_view> tokens;
  std::vector<Candidate> candidates;
  for_each_line(text, [&](std::string_view line) {
    std::size_t port = find_ci(line, "port");
    if (port != std::string_view::npos) {
      std::size_t vlan = find_ci(line, "vlan");
      if (vlan != std::string_view::npos) {
        // The header itself gives no entry. port_first starts false and keeps its value until the
        // next such header.
        port_first = port < vlan;
        return;
      }
    }
    tokenize(line, tokens);
    std::optional<std::string> mac;
    std::size_t mac_at = 0;
    // mac_at ends as the index of the MAC token, which is then left out of the candidates.
    for (; mac_at < tokens.size(); ++mac_at)
      if ((mac = normalize_mac(tokens[mac_at]))) break;
    if (!mac) return;

    candidates.clear();
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (i != mac_at) candidates.push_back({tokens[i], i});

    MacEntry entry;
    entry.mac = std::move(*mac);
    std::optional<Candidate> port_pick;
    // Port first: the port is picked first, and the VLAN is the first other token that
    // parse_vlan_cell accepts. Otherwise the VLAN is taken first, its position is barred from the
    // port pick, and the last interface name is preferred.
    if (port_first) {
      port_pick = pick_port_token(candidates, true, std::nullopt);
      for (const auto& c : candidates) {
        if (port_pick && c.position == port_pick->position) continue;
        if ((entry.vlan = parse_vlan_cell(c.token))) break;
      }
    } else {
      std::optional<std::size_t> vlan_at;
      for (const auto& c : candidates)
        if ((entry.vlan = parse_vlan_cell(c.token))) {
          vlan_at = c.position;
          break;
        }
      port_pick = pick_port_token(candidates, false, vlan_at);
    }
    if (port_pick) entry.port = std::string(port_pick->token);
    // kind is the first candidate, in token order, that equals a mac_kind_words entry ignoring
    // case. It is stored in the list's spelling and stays empty when nothing matches.
    for (const auto& c : candidates) {
      for (auto word : mac_kind_words)
        if (equals_ci(c.token, word)) {
          entry.kind = std::string(word);
          break;
        }
      if (!entry.kind.empty()) break;
    }
    out.push_back(std::move(entry));
  });
  return out;
}

json::OJson to_json(const std::vector<MacEntry>& entries) {
  json::OJson out = json::OJson::array();
  for (const auto& e : entries) {
    json::OJson o = json::OJson::object();
    o["vlan"] = e.vlan ? json::OJson(*e.vlan) : json::OJson(nullptr);
    o["mac"] = e.mac;
    o["port"] = e.port;
    o["kind"] = e.kind;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace tv::drivers
