/*
 * Runs the show commands each read needs on a CLI port and hands their outputs to the parsers.
 * Every show goes through one helper with the show time-out; only the running configuration is
 * fetched with its own time-out. A failing command returns its error at once, except in
 * read_multicast, which moves on to the next command. The querier read first tries the dialect's
 * per-VLAN command for every VLAN that "show vlan" lists, and falls back to the single querier
 * command when that yields no row.
 */
#include "drivers/reads.hpp"

#include <optional>

#include "drivers/command_set.hpp"
#include "drivers/text.hpp"

namespace tv::drivers {

namespace {

Result<std::string> show(CliPort& port, std::string_view command) {
  return port.run_command(command, show_timeout, false);
}

// Replaces every "{}" left to right and resumes scanning after each one, so text inside `with` is
// never rescanned; a pattern without "{}" comes back unchanged. Example: "a{}b{}" with "7" gives
// "a7b7".
std::string replace_placeholder(std::string_view pattern, std::string_view with) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = pattern.find("{}", start);
    if (at == std::string_view::npos) break;
    out += pattern.substr(start, at - start);
    out += with;
    start = at + 2;
  }
  out += pattern.substr(start);
  return out;
}

// Empty table when no VLAN gives a row; the caller then asks the querier command.
Result<ShowTable> querier_per_vlan(CliPort& port, std::string_view per_vlan) {
  auto vlans = show(port, "show vlan");
  if (!vlans) return std::move(vlans).take_error();
  std::string raw;
  std::vector<VlanEntry> entries;
  // One show per VLAN in listing order. A failed command aborts the whole read, but a VLAN whose
  // output is a CLI error is only kept in raw and gets no entry.
  for (auto id : parse_vlan_ids(*vlans)) {
    std::string command = replace_placeholder(per_vlan, std::to_string(id));
    auto out = show(port, command);
    if (!out) return std::move(out).take_error();
    raw += command + "\n" + *out + "\n\n";
    if (find_cli_error(*out)) continue;
    entries.push_back(parse_vlan_snooping(id, *out));
  }
  ShowTable table;
  table.headers = vlan_headers(entries);
  table.rows = build_vlan_rows(entries, table.headers);
  // A default table, without headers or command, is what read_querier recognises by its empty rows
  // before falling back.
  if (table.rows.empty()) return ShowTable{};
  // The rows span many VLANs, so the command is named by its pattern with "<vlan>" in place of an
  // id.
  table.command = replace_placeholder(per_vlan, "<vlan>");
  table.raw = std::move(raw);
  return table;
}

}  // namespace

Result<std::vector<MacEntry>> read_mac_table(CliPort& port) {
  auto out = show(port, dialect_commands(port.dialect()).mac_table);
  if (!out) return std::move(out).take_error();
  return parse_mac_table(*out);
}

Result<std::vector<ArpEntry>> read_arp(CliPort& port) {
  auto out = show(port, dialect_commands(port.dialect()).arp_table);
  if (!out) return std::move(out).take_error();
  return parse_arp_table(*out);
}

Result<std::vector<MulticastEntry>> read_multicast(CliPort& port) {
  std::optional<Error> failed;
  for (const auto& command : dialect_commands(port.dialect()).multicast_groups) {
    auto out = show(port, command);
    if (!out) {
      failed = std::move(out).take_error();
      continue;
    }
    auto groups = parse_multicast_groups(*out);
    if (!groups.empty()) return groups;
  }
  // An earlier failure outranks an empty answer; only when every command ran and none listed a
  // group is the result an empty list.
  if (failed) return std::move(*failed);
  return std::vector<MulticastEntry>{};
}

Result<ShowTable> read_querier(CliPort& port) {
  const auto& commands = dialect_commands(port.dialect());
  if (commands.igmp_per_vlan) {
    auto table = querier_per_vlan(port, *commands.igmp_per_vlan);
    // An error from the per-VLAN read is returned as it is, without trying the querier command.
    if (!table) return table;
    if (!table->rows.empty()) return table;
  }
  auto out = show(port, commands.igmp_querier);
  if (!out) return std::move(out).take_error();
  ShowTable table;
  table.command = std::string(commands.igmp_querier);
  auto layout = layout_querier_output(*out);
  table.headers = std::move(layout.headers);
  table.rows = std::move(layout.rows);
  table.raw = std::move(*out);
  return table;
}

Result<PortConfigResult> read_port_config(CliPort& port) {
  const auto& commands = dialect_commands(port.dialect());
  auto listing = show(port, commands.interfaces);
  if (!listing) return std::move(listing).take_error();
  auto names = parse_port_names(*listing);
  auto config = port.run_command(commands.running_config, running_config_timeout, false);
  if (!config) return std::move(config).take_error();
  return parse_port_config(std::move(names), *config);
}

}  // namespace tv::drivers
