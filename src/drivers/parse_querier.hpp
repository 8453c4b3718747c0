#pragma once
// IGMP querier status: the per-VLAN snooping lines of the Cisco dialects and
// the two layouts of the other dialects' querier command, as a table.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.hpp"

namespace tv::drivers {

struct ShowTable {
  std::string command;
  std::string raw;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  bool operator==(const ShowTable&) const = default;
};

struct VlanEntry {
  std::uint16_t vlan;
  std::vector<std::pair<std::string, std::string>> pairs;  // column, value
};

struct TableLayout {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
};

// The VLAN ids of a "show vlan" table, in first-seen order, each once.
std::vector<std::uint16_t> parse_vlan_ids(std::string_view show_vlan);

// One VLAN's querier columns from its per-VLAN snooping output.
VlanEntry parse_vlan_snooping(std::uint16_t vlan, std::string_view output);

// "VLAN" then every column of every entry, each once, in first-seen order.
std::vector<std::string> vlan_headers(const std::vector<VlanEntry>& entries);
std::vector<std::vector<std::string>> build_vlan_rows(const std::vector<VlanEntry>& entries,
                                                      const std::vector<std::string>& headers);

// One trimmed cell per column start; positions count characters.
std::vector<std::string> cut_columns(std::string_view line, const std::vector<std::size_t>& starts);

// Lays out a querier command's output: VLAN sections with key/value lines
// when they give a row, else the column table under a dashed separator,
// else nothing.
TableLayout layout_querier_output(std::string_view output);

json::OJson to_json(const ShowTable& table);

}  // namespace tv::drivers
