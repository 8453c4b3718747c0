// IGMP querier status: the "show vlan" table, per-VLAN snooping output and
// both layouts of the querier command, cut into columns by position.

#include "drivers/parse_querier.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  fuzz::Choices in(fuzz::as_text(data, size));
  std::vector<std::size_t> starts;
  // The first byte modulo 8 says how many column starts follow, each a single byte from 0 to 255,
  // sorted into rising order.
  for (int i = in.byte() % 8; i > 0; --i) starts.push_back(in.byte());
  std::sort(starts.begin(), starts.end());
  std::string text = utf8::lossy(in.rest());

  auto ids = drivers::parse_vlan_ids(text);
  std::vector<drivers::VlanEntry> entries;
  // Snooping is read for at most the first four VLAN ids found, and always for VLAN 1, so the
  // entry list is never empty.
  for (std::size_t i = 0; i < ids.size() && i < 4; ++i)
    entries.push_back(drivers::parse_vlan_snooping(ids[i], text));
  entries.push_back(drivers::parse_vlan_snooping(1, text));
  auto headers = drivers::vlan_headers(entries);
  auto rows = drivers::build_vlan_rows(entries, headers);
  // Every row must carry one cell per header.
  for (const auto& r : rows) FUZZ_CHECK(r.size() == headers.size());

  auto layout = drivers::layout_querier_output(text);
  std::string_view first = std::string_view(text).substr(0, text.find('\n'));
  // Only the first line is cut at these positions; every cell must stay valid UTF-8 even when a
  // position falls inside a multibyte character.
  for (const auto& cell : drivers::cut_columns(first, starts)) FUZZ_CHECK(utf8::valid(cell));

  // Both tables are serialized only to run to_json on the parsed headers and rows; the text is
  // dropped.
  drivers::ShowTable table{"show ip igmp snooping querier", text, layout.headers, layout.rows};
  (void)drivers::to_json(table).dump();
  drivers::ShowTable vlans{"show ip igmp snooping", text, headers, rows};
  (void)drivers::to_json(vlans).dump();
  return 0;
}
