/*
 * Reads VLAN lists and IGMP snooping querier output into headers and rows, and writes a ShowTable
 * as JSON. parse_vlan_ids collects the VLAN ids from a VLAN listing. parse_vlan_snooping gathers
 * label/value pairs for one VLAN, and vlan_headers with build_vlan_rows turn several such entries
 * into shared headers and one row per VLAN. layout_querier_output tries a per-VLAN section layout
 * first and falls back to fixed-width columns measured from a dashed separator line, which
 * cut_columns slices by character position.
 */
#include "drivers/parse_querier.hpp"

#include <optional>

#include "drivers/tokens.hpp"
#include "json/utf8.hpp"

namespace tv::drivers {

namespace {

std::string trimmed(std::string_view s) { return std::string(utf8::trim(s)); }

// Tokenizes the whole string to get its first token, or an empty view when there is none.
std::string_view first_token(std::string_view s) {
  std::vector<std::string_view> tokens;
  tokenize(s, tokens);
  return tokens.empty() ? std::string_view{} : tokens.front();
}

std::size_t token_count(std::string_view s) { return tokenize(s).size(); }

// Label and value of "label: value", else of "label is value".
std::optional<std::pair<std::string_view, std::string_view>> label_value(std::string_view line) {
  std::size_t at = line.find(':');
  std::size_t skip = 1;
  if (at == std::string_view::npos) {
    at = line.find(" is ");
    skip = 4;
  }
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{utf8::trim(line.substr(0, at)), utf8::trim(line.substr(at + skip))};
}

// A section opens on a line that starts with "vlan", a number and a colon, unless the text between
// the first and second colons is all digits. Each later "key: value" line adds its key as a column
// the first time it is seen, and adds a pair to the current section. Lines before the first
// section, and keys starting with '-', are ignored.
std::optional<TableLayout> section_layout(const std::vector<std::string_view>& lines) {
  struct Section {
    std::vector<std::pair<std::size_t, std::string>> pairs;
  };
  TableLayout t;
  t.headers = {"VLAN"};
  std::vector<Section> sections;
  for (auto raw : lines) {
    auto line = utf8::trim(raw);
    if (starts_with_ci(line, "vlan")) {
      auto rest = utf8::trim_start(line.substr(4));
      std::size_t n = 0;
      while (n < rest.size() && is_ascii_digit(rest[n])) ++n;
      std::size_t colon = line.find(':');
      if (n > 0 && colon != std::string_view::npos) {
        auto after = line.substr(colon + 1);
        auto between = utf8::trim(after.substr(0, after.find(':')));
        bool digits_only = true;
        for (char c : between)
          if (!is_ascii_digit(c)) digits_only = false;
        if (between.empty() || !digits_only) {
          sections.push_back({{{0, std::string(rest.substr(0, n))}}});
          continue;
        }
      }
    }
    if (sections.empty()) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = utf8::trim(line.substr(0, colon));
    if (key.empty() || key.front() == '-') continue;
    std::size_t h = 0;
    while (h < t.headers.size() && t.headers[h] != key) ++h;
    if (h == t.headers.size()) t.headers.emplace_back(key);
    // h indexes t.headers, so rows line up even when sections list keys in different orders. Keys
    // a section lacks stay empty.
    sections.back().pairs.emplace_back(h, trimmed(line.substr(colon + 1)));
  }
  for (const auto& s : sections) {
    // A section holding only its VLAN pair gives no row.
    if (s.pairs.size() < 2) continue;
    std::vector<std::string> row(t.headers.size());
    for (const auto& [h, v] : s.pairs) row[h] = v;
    t.rows.push_back(std::move(row));
  }
  if (t.rows.empty()) return std::nullopt;
  return t;
}

// Accepts a line of only dashes and spaces that starts with a dash and has at least two dash runs,
// such as "---- -----".
bool is_separator(std::string_view line) {
  auto t = utf8::trim(line);
  if (t.empty() || t.front() != '-') return false;
  for (char c : t)
    if (c != '-' && c != ' ') return false;
  return token_count(t) >= 2;
}

std::optional<TableLayout> column_layout(const std::vector<std::string_view>& lines) {
  std::size_t sep = 0;
  while (sep < lines.size() && !is_separator(lines[sep])) ++sep;
  if (sep == lines.size()) return std::nullopt;

  // Each column starts at the character position, not the byte offset, of a dash that begins the
  // line or follows a space.
  std::vector<std::size_t> starts;
  {
    std::string_view line = lines[sep];
    std::size_t pos = 0;
    char32_t prev = 0;
    for (std::size_t i = 0; i < line.size();) {
      char32_t c = utf8::next(line, i);
      if (c == U'-' && (pos == 0 || prev == U' ')) starts.push_back(pos);
      prev = c;
      ++pos;
    }
  }
  TableLayout t;
  t.headers.assign(starts.size(), "");
  // Up to two non-blank lines above the separator form the headers. A header split over both lines
  // is joined with a space.
  for (std::size_t k = sep >= 2 ? sep - 2 : 0; k < sep; ++k) {
    if (utf8::trim(lines[k]).empty()) continue;
    auto cells = cut_columns(lines[k], starts);
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (cells[j].empty()) continue;
      if (!t.headers[j].empty()) t.headers[j] += ' ';
      t.headers[j] += cells[j];
    }
  }
  // Rows run from the line after the separator to the first blank line or the end of the output.
  for (std::size_t k = sep + 1; k < lines.size(); ++k) {
    if (utf8::trim(lines[k]).empty()) break;
    t.rows.push_back(cut_columns(lines[k], starts));
  }
  return t;
}

}  // namespace

// Nothing is taken until a line starting with "--". After that, each line's first token read as 1
// to 4094 is added once, in order of first appearance. Lines indented by two spaces are skipped
// unless their text starts with a digit.
std::vector<std::uint16_t> parse_vlan_ids(std::string_view show_vlan) {
  std::vector<std::uint16_t> out;
  bool under_head = false;
  for_each_line(show_vlan, [&](std::string_view line) {
    auto t = utf8::trim(line);
    if (t.starts_with("--")) {
      under_head = true;
      return;
    }
    if (!under_head) return;
    if (line.starts_with("  ")) {
      auto rest = utf8::trim_start(line);
      if (rest.empty() || !is_ascii_digit(rest.front())) return;
    }
    auto id = read_unsigned<std::uint16_t>(first_token(t));
    if (!id || *id < 1 || *id > 4094) return;
    for (auto v : out)
      if (v == *id) return;
    out.push_back(*id);
  });
  return out;
}

VlanEntry parse_vlan_snooping(std::uint16_t vlan, std::string_view output) {
  VlanEntry entry{vlan, {}};
  for_each_line(output, [&](std::string_view raw) {
    auto line = utf8::trim(raw);
    // Keeps lines that start with "igmp snooping", ignoring case, and do not mention "globally".
    // Of those, only the bare label and labels mentioning "querier" are kept.
    if (contains_ci(line, "globally") || !starts_with_ci(line, "igmp snooping")) return;
    auto lv = label_value(line);
    if (!lv) return;
    auto [label, value] = *lv;
    if (label.empty() || !(equals_ci(label, "igmp snooping") || contains_ci(label, "querier")))
      return;
    // Every kept label starts with the 13 ASCII characters "igmp snooping".
    std::string column = trimmed(label.substr(13));
    // The bare "igmp snooping" label becomes the Snooping column.
    if (column.empty()) column = "Snooping";
    entry.pairs.emplace_back(std::move(column), std::string(value));
  });
  return entry;
}

// Column 0 is always VLAN. The other columns follow first appearance across all entries, each
// listed once.
std::vector<std::string> vlan_headers(const std::vector<VlanEntry>& entries) {
  std::vector<std::string> headers{"VLAN"};
  for (const auto& e : entries)
    for (const auto& [column, value] : e.pairs) {
      bool known = false;
      for (std::size_t h = 1; h < headers.size() && !known; ++h) known = headers[h] == column;
      if (!known) headers.push_back(column);
    }
  return headers;
}

// Entries with no pairs get no row. Each row starts with the VLAN number and has one cell per
// header, empty where the entry lacks that column; if a column repeats, the first pair wins.
std::vector<std::vector<std::string>> build_vlan_rows(const std::vector<VlanEntry>& entries,
                                                      const std::vector<std::string>& headers) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& e : entries) {
    if (e.pairs.empty()) continue;
    std::vector<std::string> row{std::to_string(e.vlan)};
    for (std::size_t h = 1; h < headers.size(); ++h) {
      std::string cell;
      for (const auto& [column, value] : e.pairs)
        if (column == headers[h]) {
          cell = value;
          break;
        }
      row.push_back(std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// starts are character positions. Positions past the end of the line clamp to it, giving empty
// cells, and the last column runs to the end. Example: starts 0 and 5 on "ab   cdef" give "ab" and
// "cdef".
std::vector<std::string> cut_columns(std::string_view line, const std::vector<std::size_t>& starts) {
  // Byte offset of every character position, plus the end.
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < line.size();) {
    offsets.push_back(i);
    utf8::next(line, i);
  }
  const std::size_t n = offsets.size();
  offsets.push_back(line.size());
  std::vector<std::string> cells;
  cells.reserve(starts.size());
  for (std::size_t j = 0; j < starts.size(); ++j) {
    std::size_t from = std::min(starts[j], n);
    std::size_t to = j + 1 < starts.size() ? std::min(starts[j + 1], n) : n;
    // Keeps the width non-negative when starts are out of order.
    if (to < from) to = from;
    cells.push_back(trimmed(line.substr(offsets[from], offsets[to] - offsets[from])));
  }
  return cells;
}

// Returns an empty TableLayout when neither layout fits.
TableLayout layout_querier_output(std::string_view output) {
  auto lines = split_lines(output);
  if (auto t = section_layout(lines)) return std::move(*t);
  if (auto t = column_layout(lines)) return std::move(*t);
  return {};
}

json::OJson to_json(const ShowTable& table) {
  json::OJson o = json::OJson::object();
  o["command"] = table.command;
  o["raw"] = table.raw;
  o["headers"] = table.headers;
  o["rows"] = table.rows;
  return o;
}

}  // namespace tv::drivers
