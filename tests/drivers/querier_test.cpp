/*
 * Tests the querier parsing pieces: VLAN ids read from a `show vlan` table, the snooping labels
 * kept from one VLAN's output, rows built from those labels, fixed-width columns cut by character,
 * and `layout_querier_output`. That last one turns querier output into headers and rows, either
 * from `Vlan N :` sections with `key : value` lines or from columns under a dashed line.
 */
#include "drivers/parse_querier.hpp"

#include <gtest/gtest.h>

namespace tv::drivers {
namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

TEST(ShowVlan, IdsUnderTheDashedLineOnly) {
  // Ids are read only below the first dashed line. The wrapped `gi7` line has no id, 4095, 0,
  // `abc` and 70000 are rejected, `+20` counts as 20, and the repeated 10 is dropped. A second
  // dashed line does not stop the reading, so 30 is still found.
  const char* text =
      "1 this line is above the head\n"
      "Vlan  Name   Ports\n"
      "----  -----  --------\n"
      "1     one    gi1-4,\n"
      "              gi7\n"
      "  10  ten    gi5\n"
      "4095  bad    gi6\n"
      "0     zero\n"
      "abc   word\n"
      "+20   plus\n"
      "10    again\n"
      "----  -----\n"
      "70000 wide\n"
      "30    last";
  EXPECT_EQ(parse_vlan_ids(text), (std::vector<std::uint16_t>{1, 10, 20, 30}));
  // Without a dashed line no row counts.
  EXPECT_TRUE(parse_vlan_ids("1 default\n10 ten\n").empty());
}

TEST(VlanSnooping, KeepsSnoopingAndQuerierLabels) {
  // Only three labels are kept, in order. The `globally enabled` line, the leave setting and the
  // address are dropped, the CR of each line is removed, and the indented version line still
  // counts.
  auto e = parse_vlan_snooping(10,
                               "IGMP Snooping is globally enabled\r\n"
                               "IGMP Snooping is enabled\r\n"
                               "IGMP Snooping Querier is enabled\r\n"
                               "  IGMP Snooping Querier version: 2\r\n"
                               "IGMP snooping last immediate leave: disabled\r\n"
                               "Querier address: 10.0.0.1\r\n");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(e.pairs, (Pairs{{"Snooping", "enabled"}, {"Querier", "enabled"}, {"Querier version", "2"}}));
}

TEST(VlanRows, OneRowPerVlanWithPairs) {
  std::vector<VlanEntry> entries{
      {1, {{"Snooping", "enabled"}, {"Querier", "disabled"}}},
      {20, {}},
      {30, {{"Querier version", "3"}, {"Snooping", "disabled"}, {"Snooping", "late"}}},
  };
  // The headers are `VLAN` followed by each label in first-seen order across the entries.
  auto headers = vlan_headers(entries);
  EXPECT_EQ(headers, (Row{"VLAN", "Snooping", "Querier", "Querier version"}));
  // VLAN 20 has no pairs and gives no row. For the repeated `Snooping` label the first value,
  // `disabled`, wins.
  EXPECT_EQ(build_vlan_rows(entries, headers),
            (Rows{{"1", "enabled", "disabled", ""}, {"30", "disabled", "", "3"}}));
}

TEST(CutColumns, CountsCharactersNotBytes) {
  // Each column runs from its start to the next start, and the last takes the rest. A short line
  // gives empty cells, and with starts `{1}` the first character is cut off.
  std::vector<std::size_t> starts{0, 6, 12};
  EXPECT_EQ(cut_columns("Vlan  Querier    State", starts), (Row{"Vlan", "Querie", "r    State"}));
  EXPECT_EQ(cut_columns("10    10.0.0.1", starts), (Row{"10", "10.0.0", ".1"}));
  EXPECT_EQ(cut_columns("10", starts), (Row{"10", "", ""}));
  // "ä" is two bytes but one character.
  EXPECT_EQ(cut_columns("äbcdefghijklm", starts), (Row{"äbcdef", "ghijkl", "m"}));
  EXPECT_EQ(cut_columns("ab", {1}), (Row{"b"}));
}

TEST(QuerierLayout, Sections) {
  // Lines before the first `Vlan N :` heading and keys starting with `-` are dropped. `VLAN 20 :
  // 5` is taken as a pair, not a new section. `Vlan 30 :` has no pairs and gives no row, `Vlan 40
  // : querier` still opens a section, and of its two addresses the last one is kept.
  auto t = layout_querier_output(
      "Querier status\n"
      "Stray key : ignored\n"
      "Vlan 10 :\n"
      "Querier Address : 10.0.0.1\n"
      "-Hidden : x\n"
      "Vlan 20 :\n"
      "Querier Address : 10.0.0.2\n"
      "VLAN 20 : 5\n"
      "Vlan 30 :\n"
      "Vlan 40 : querier\n"
      "Querier Address : 10.0.0.3\n"
      "Querier Address : 10.0.0.4\n");
  EXPECT_EQ(t.headers, (Row{"VLAN", "Querier Address", "VLAN 20"}));
  EXPECT_EQ(t.rows, (Rows{{"10", "10.0.0.1", ""}, {"20", "10.0.0.2", "5"}, {"40", "10.0.0.4", ""}}));
}

TEST(QuerierLayout, ColumnsUnderADashedLine) {
  // The header line sits directly above the dashes, and rows stop at the first blank line after
  // them; a row with fewer cells leaves the last ones empty.
  auto t = layout_querier_output(
      "Querier table\n"
      "\n"
      "Vlan  Querier    State\n"
      "----  ---------  -----\n"
      "1     10.0.0.1   up\n"
      "20    10.0.0.2\n"
      "\n"
      "99    after      blank\n");
  EXPECT_EQ(t.headers, (Row{"Vlan", "Querier", "State"}));
  EXPECT_EQ(t.rows, (Rows{{"1", "10.0.0.1", "up"}, {"20", "10.0.0.2", ""}}));

  // A line above the header is joined word by word to the one below, so `Querier` over `Address`
  // makes `Querier Address`.
  auto two = layout_querier_output("      Querier\nVlan  Address\n----  -------\n5     10.1.1.1\n");
  EXPECT_EQ(two.headers, (Row{"Vlan", "Querier Address"}));
  EXPECT_EQ(two.rows, (Rows{{"5", "10.1.1.1"}}));

  // Neither a single run of dashes nor '=' makes a separator.
  for (const char* text : {"Vlan Querier\n------------\n1 10.0.0.1\n", "Vlan Querier\n==== =====\n1 x\n", ""}) {
    auto none = layout_querier_output(text);
    EXPECT_TRUE(none.headers.empty()) << text;
    EXPECT_TRUE(none.rows.empty()) << text;
  }
}

TEST(QuerierLayout, SectionsWithoutPairsFallBackToColumns) {
  // A `Vlan 10 :` section with no pairs gives no rows, so the column layout further down is used.
  auto t = layout_querier_output("Vlan 10 :\n\nVlan  State\n----  -----\n10    on\n");
  EXPECT_EQ(t.headers, (Row{"Vlan", "State"}));
  EXPECT_EQ(t.rows, (Rows{{"10", "on"}}));
}

}  // namespace
}  // namespace tv::drivers
