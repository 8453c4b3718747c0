#include "drivers/parse_port_config.hpp"

#include <algorithm>
#include <unordered_map>

#include "drivers/text.hpp"
#include "drivers/tokens.hpp"
#include "json/utf8.hpp"

namespace tv::drivers {

namespace {

std::string_view strip_chars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

std::string_view drop_scalars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < count && i < s.size(); ++k) utf8::next(s, i);
  return s.substr(i);
}

std::string_view map_prefix(std::string_view p) {
  if (p == "gi" || p == "ge" || p == "gigabitethernet") return "gi";
  if (p == "te" || p == "tengig" || p == "tengigabitethernet") return "te";
  if (p == "fa" || p == "fastethernet") return "fa";
  if (p == "po" || p == "port-channel") return "po";
  if (p == "twe" || p == "twentyfivegige") return "twe";
  return p;
}

using Tokens = std::vector<std::string_view>;

bool is_setting_line(const Tokens& t) {
  if (t.empty()) return false;
  if (t[0] == "switchport" || t[0] == "description") return true;
  if (t.size() == 1) return t[0] == "shutdown";
  return (t[0] == "qos" && t[1] == "trust") ||
         (t[0] == "vlan" && (t[1] == "pvid" || t[1] == "tagging" || t[1] == "participation"));
}

void append_list(std::vector<std::uint16_t>& tagged, std::string_view text) {
  auto list = parse_vlan_list(text);
  tagged.insert(tagged.end(), list.begin(), list.end());
}

void apply_setting(PortConfigEntry& e, std::string_view line, const Tokens& t) {
  const std::size_t n = t.size();
  auto is = [&](std::size_t i, std::string_view w) { return i < n && t[i] == w; };
  if (is(0, "description")) {
    auto text = utf8::trim(drop_scalars(line, 11));
    e.description = std::string(strip_chars(text, "'\""));
  } else if (n == 1 && is(0, "shutdown")) {
    e.shutdown = true;
  } else if (n >= 2 && is(0, "qos") && is(1, "trust")) {
    e.qos_trust = true;
  } else if (n == 3 && is(0, "vlan") && is(1, "tagging")) {
    append_list(e.tagged, t[2]);
  } else if (n == 3 && is(0, "vlan") && is(1, "pvid")) {
    e.vlan = read_unsigned<std::uint16_t>(t[2]);
  } else if (n >= 3 && is(0, "switchport") && is(1, "mode")) {
    e.mode = std::string(t[2]);
  } else if (n == 4 && is(0, "switchport") && is(1, "general") && is(2, "pvid")) {
    e.native_vlan = read_unsigned<std::uint16_t>(t[3]);
  } else if (n == 4 && is(0, "switchport") && is(1, "access") && is(2, "vlan")) {
    e.vlan = read_unsigned<std::uint16_t>(t[3]);
  } else if (n == 5 && is(0, "switchport") && is(1, "trunk") && is(2, "allowed") && is(3, "vlan")) {
    append_list(e.tagged, t[4]);
  } else if (n == 5 && is(0, "switchport") && is(1, "trunk") && is(2, "native") && is(3, "vlan")) {
    e.native_vlan = read_unsigned<std::uint16_t>(t[4]);
  } else if (n == 6 && is(0, "switchport") && is(1, "trunk") && is(2, "allowed") && is(3, "vlan") &&
             is(4, "add")) {
    append_list(e.tagged, t[5]);
  } else if (n == 7 && is(0, "switchport") && is(1, "general") && is(2, "allowed") &&
             is(3, "vlan") && is(4, "add") && is(6, "tagged")) {
    append_list(e.tagged, t[5]);
  }
}

struct Entries {
  std::vector<PortConfigEntry> list;
  std::unordered_map<std::string, std::size_t> index;

  std::size_t entry_for(const std::string& name) {
    auto [it, fresh] = index.try_emplace(name, list.size());
    if (fresh) list.push_back(PortConfigEntry{name});
    return it->second;
  }
};

std::vector<std::size_t> heading_entries(std::string_view trimmed_line, Entries& entries) {
  auto rest = utf8::trim(trimmed_line.substr(10));
  if (rest.starts_with("range ")) rest.remove_prefix(6);
  std::vector<std::size_t> block;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t comma = rest.find(',', start);
    std::size_t end = comma == std::string_view::npos ? rest.size() : comma;
    std::string name = normalize_interface_name(rest.substr(start, end - start));
    start = end + 1;
    if (name.empty() || name.starts_with("vlan") || name.starts_with("loopback") ||
        name.starts_with("oob"))
      continue;
    if (!is_interface_name(name) && name.find('/') == std::string::npos) continue;
    for (const auto& port : expand_interface_range(name)) block.push_back(entries.entry_for(port));
  }
  return block;
}

void post_process(PortConfigEntry& e) {
  if (!e.mode) {
    if (e.tagged.empty()) {
      if (e.vlan) e.mode = "access";
    } else {
      e.mode = "trunk";
      e.native_vlan = e.vlan;
      e.vlan.reset();
    }
  }
  std::sort(e.tagged.begin(), e.tagged.end());
  e.tagged.erase(std::unique(e.tagged.begin(), e.tagged.end()), e.tagged.end());
}

std::map<std::uint16_t, std::string> read_vlan_names(const std::vector<std::string_view>& lines) {
  std::map<std::uint16_t, std::string> names;
  bool in_vlan_interface = false;
  std::uint16_t current = 0;
  Tokens t;
  for (auto raw : lines) {
    auto line = utf8::trim(raw);
    tokenize(line, t);
    if (t.size() >= 3 && t[0] == "vlan" && t[1] == "name") {
      auto id = read_unsigned<std::uint16_t>(t[2]);
      if (!id) continue;
      std::string_view name;
      std::size_t blank = 0;
      int found = 0;
      for (std::size_t i = 0; i < line.size() && found < 3; ++i)
        if (line[i] == ' ') {
          ++found;
          blank = i;
        }
      if (found == 3) name = utf8::trim(line.substr(blank + 1));
      names[*id] = std::string(strip_chars(name, "'\""));
      continue;
    }
    if (starts_with_ci(line, "interface vlan ")) {
      auto id = read_unsigned<std::uint16_t>(utf8::trim(line.substr(15)));
      in_vlan_interface = id.has_value();
      if (id) current = *id;
      continue;
    }
    if (line.starts_with("name ") && in_vlan_interface) {
      names[current] = std::string(strip_chars(utf8::trim(line.substr(5)), "\""));
      continue;
    }
    in_vlan_interface = in_vlan_interface && !raw.empty() && raw.front() == ' ';
  }
  return names;
}

}  // namespace

std::vector<std::uint16_t> parse_vlan_list(std::string_view text) {
  std::vector<std::uint16_t> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    auto piece = utf8::trim(text.substr(start, end - start));
    start = end + 1;
    std::string_view a = piece, b = piece;
    if (std::size_t dash = piece.find('-'); dash != std::string_view::npos) {
      a = utf8::trim(piece.substr(0, dash));
      b = utf8::trim(piece.substr(dash + 1));
    }
    auto first = read_unsigned<std::uint16_t>(a);
    auto last = read_unsigned<std::uint16_t>(b);
    if (!first || !last) continue;
    unsigned stop = std::min<unsigned>(*last, 4094);
    unsigned taken = 0;
    for (unsigned v = *first; v <= stop && taken < 4094; ++v, ++taken)
      out.push_back(static_cast<std::uint16_t>(v));
  }
  return out;
}

std::string normalize_interface_name(std::string_view item) {
  std::string text = ascii_lower(utf8::trim(utf8::trim(item)));
  std::size_t digit = 0;
  while (digit < text.size() && !is_ascii_digit(text[digit])) ++digit;
  auto prefix = utf8::trim(std::string_view(text).substr(0, digit));
  std::string name(map_prefix(prefix));
  name += std::string_view(text).substr(digit);
  return name;
}

std::vector<std::string> expand_interface_range(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {name};
  std::string_view tail = std::string_view(name).substr(slash + 1);
  std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return {name};
  auto first = read_unsigned<std::uint32_t>(tail.substr(0, dash));
  auto last = read_unsigned<std::uint32_t>(tail.substr(dash + 1));
  if (!first || !last) return {name};
  if (*last < *first) return {};
  // 64-bit arithmetic: a range ending at 2^32-1 must neither wrap nor loop forever.
  std::uint64_t count = std::uint64_t(*last) - *first + 1;
  if (count > max_range_ports) return {};
  std::string base = name.substr(0, slash + 1);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::uint64_t v = *first; v <= *last; ++v) out.push_back(base + std::to_string(v));
  return out;
}

PortConfigResult parse_port_config(std::vector<std::string> names, std::string_view config) {
  PortConfigResult result;
  result.names = std::move(names);
  auto lines = split_lines(config);
  Entries all;
  std::optional<std::vector<std::size_t>> block;
  Tokens t;
  for (auto raw : lines) {
    auto line = utf8::trim(raw);
    if (line.starts_with("interface ")) {
      block = heading_entries(line, all);
      continue;
    }
    if (line == "!" || line == "exit") {
      block.reset();
      continue;
    }
    tokenize(line, t);
    if (is_setting_line(t) || raw.starts_with(' ') || line.empty()) {
      if (block && !t.empty())
        for (std::size_t i : *block) apply_setting(all.list[i], line, t);
    } else {
      block.reset();
    }
  }
  std::vector<PortConfigEntry> entries = std::move(all.list);
  for (auto& e : entries) post_process(e);
  if (!result.names.empty()) {
    std::erase_if(entries, [&](const PortConfigEntry& e) {
      return std::find(result.names.begin(), result.names.end(), e.name) == result.names.end();
    });
  }
  result.ports = std::move(entries);
  result.vlan_names = read_vlan_names(lines);
  return result;
}

json::OJson to_json(const PortConfigResult& r) {
  json::OJson ports = json::OJson::array();
  for (const auto& e : r.ports) {
    json::OJson o = json::OJson::object();
    o["name"] = e.name;
    if (e.description) o["description"] = *e.description;
    if (e.mode) o["mode"] = *e.mode;
    if (e.vlan) o["vlan"] = *e.vlan;
    if (e.native_vlan) o["nativeVlan"] = *e.native_vlan;
    if (!e.tagged.empty()) o["tagged"] = e.tagged;
    o["qosTrust"] = e.qos_trust;
    o["shutdown"] = e.shutdown;
    ports.push_back(std::move(o));
  }
  json::OJson vlan_names = json::OJson::object();
  for (const auto& [id, name] : r.vlan_names) vlan_names[std::to_string(id)] = name;
  json::OJson o = json::OJson::object();
  o["names"] = r.names;
  o["ports"] = std::move(ports);
  o["vlanNames"] = std::move(vlan_names);
  return o;
}

}  // namespace tv::drivers
