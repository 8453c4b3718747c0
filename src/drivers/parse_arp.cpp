/*
 * Turns ARP table text into ArpEntry records, one per line, and turns those records into JSON.
 * Each line is split into tokens and read by the form of its tokens, not by column position. The
 * entry takes the first token read as an IPv4 address, the first read as a MAC, a VLAN written as
 * a word pair or as one token, and the first token that looks like a port. parse_arp_table refills
 * one token buffer for every line, while parse_arp_line tokenizes once.
 */
#include "drivers/parse_arp.hpp"

#include "drivers/text.hpp"
#include "drivers/tokens.hpp"

namespace tv::drivers {

namespace {

// Returns nothing when there is no IP or no usable MAC. The VLAN is optional, and the interface
// stays empty when no token qualifies.
std::optional<ArpEntry> parse_tokens(const std::vector<std::string_view>& tokens) {
  std::optional<std::uint32_t> ip;
  for (auto t : tokens)
    if ((ip = parse_ipv4_token(t))) break;
  if (!ip) return std::nullopt;

  std::optional<std::string> mac;
  for (auto t : tokens)
    if ((mac = normalize_mac(t))) break;
  // The all-ones broadcast MAC and the all-zero MAC are rejected, so such lines give no entry.
  if (!mac || *mac == "ff:ff:ff:ff:ff:ff" || *mac == "00:00:00:00:00:00") return std::nullopt;

  std::optional<std::uint16_t> vlan;
  // The two-token form accepts only 1 to 4094; when it fails, the search goes on with the
  // following tokens. The loop stops at the first VLAN found.
  for (std::size_t i = 0; i < tokens.size() && !vlan; ++i) {
    auto t = tokens[i];
    if (equals_ci(t, "vlan")) {
      if (i + 1 < tokens.size()) {
        auto v = read_unsigned<std::uint16_t>(tokens[i + 1]);
        if (v && *v >= 1 && *v <= 4094) vlan = v;
      }
      // The prefix check is skipped here because a bare "vlan" token also starts with "vlan".
      continue;
    }
    if (starts_with_ci(t, "vlan")) vlan = parse_vlan_token(t);
  }

  std::string interface;
  for (auto t : tokens)
    if (has_port_mark(t) && is_interface_name(t)) {
      interface = std::string(t);
      break;
    }
  // The IP is rebuilt by format_ipv4 from the parsed number, not copied from the token.
  return ArpEntry{format_ipv4(*ip), std::move(*mac), vlan, std::move(interface)};
}

}  // namespace

std::optional<ArpEntry> parse_arp_line(std::string_view line) {
  return parse_tokens(tokenize(line));
}

std::vector<ArpEntry> parse_arp_table(std::string_view text) {
  std::vector<ArpEntry> out;
  std::vector<std::string_view> tokens;
  // The tokens are views that are reused line by line, so parse_tokens must be done with them
  // before the next line.
  for_each_line(text, [&](std::string_view line) {
    tokenize(line, tokens);
    if (auto e = parse_tokens(tokens)) out.push_back(std::move(*e));
  });
  return out;
}

json::OJson to_json(const ArpEntry& e) {
  json::OJson o = json::OJson::object();
  o["ip"] = e.ip;
  o["mac"] = e.mac;
  // A missing VLAN is written as JSON null, not left out.
  o["vlan"] = e.vlan ? json::OJson(*e.vlan) : json::OJson(nullptr);
  o["interface"] = e.interface;
  return o;
}

json::OJson to_json(const std::vector<ArpEntry>& entries) {
  json::OJson out = json::OJson::array();
  for (const auto& e : entries) out.push_back(to_json(e));
  return out;
}

}  // namespace tv::drivers
