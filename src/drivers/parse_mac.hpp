/*
 * Declares the MAC table entry, the position-tagged candidate tokens and the port picker that the
 * parser uses.
 */
#pragma once
// MAC address tables of every dialect, read by the form of each token.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace tv::drivers {

struct MacEntry {
  std::optional<std::uint16_t> vlan;
  std::string mac;
  std::string port;
  std::string kind;
  bool operator==(const MacEntry&) const = default;
};

// Words accepted, ignoring case, as the kind of a MAC entry; the parser stores the matching word
// as spelled here.
inline constexpr std::array<std::string_view, 12> mac_kind_words = {
    "cpu",    "self",    "learn",   "local",     "static",     "secure",
    "dynamic", "learned", "permanent", "management", "delete-on-reset", "delete-on-timeout"};

// A token together with its index in the tokenized line, so that a pick can be matched back or
// excluded by position.
struct Candidate {
  std::string_view token;
  std::size_t position;
};

std::optional<Candidate> pick_port_token(const std::vector<Candidate>& candidates, bool prefer_first,
                                         std::optional<std::size_t> leave_out);

std::vector<MacEntry> parse_mac_table(std::string_view text);

json::OJson to_json(const std::vector<MacEntry>& entries);

}  // namespace tv::drivers
