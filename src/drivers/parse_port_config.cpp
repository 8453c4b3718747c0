/*
 * Reads a switch running configuration into one PortConfigEntry per port, plus a map of VLAN
 * names. parse_port_config walks the lines. An "interface" heading is turned by heading_entries
 * into a block of entry indices, with ranges either spelled out or filtered through the Listing of
 * given names. Each setting line under the heading is read once by read_setting and applied by
 * apply_setting to every entry of the block. "!", "exit" or an unindented line that is not a
 * setting ends the block. Afterwards finish turns each Building into a result, and read_vlan_names
 * scans the same lines again for VLAN names.
 */
#include "drivers/parse_port_config.hpp"

#include <algorithm>
#include <bitset>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "drivers/text.hpp"
#include "drivers/tokens.hpp"
#include "json/utf8.hpp"

namespace tv::drivers {

namespace {

// Removes any of chars from both ends; used to drop quotes around descriptions and VLAN names.
std::string_view strip_chars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// Advances count times with utf8::next, stopping at the end of s, and returns the rest.
// read_setting uses this to drop the word "description".
std::string_view drop_scalars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < count && i < s.size(); ++k) utf8::next(s, i);
  return s.substr(i);
}

// Maps long and short spellings to one short prefix, so "gigabitethernet" and "ge" both give "gi".
// Unknown prefixes are returned unchanged.
std::string_view map_prefix(std::string_view p) {
  if (p == "gi" || p == "ge" || p == "gigabitethernet") return "gi";
  if (p == "te" || p == "tengig" || p == "tengigabitethernet") return "te";
  if (p == "fa" || p == "fastethernet") return "fa";
  if (p == "po" || p == "port-channel") return "po";
  if (p == "twe" || p == "twentyfivegige") return "twe";
  return p;
}

using Tokens = std::vector<std::string_view>;

// Decides whether an unindented line still belongs to the current interface block. t[1] is read
// only when there are at least two tokens.
bool is_setting_line(const Tokens& t) {
  if (t.empty()) return false;
  if (t[0] == "switchport" || t[0] == "description") return true;
  if (t.size() == 1) return t[0] == "shutdown";
  return (t[0] == "qos" && t[1] == "trust") ||
         (t[0] == "vlan" && (t[1] == "pvid" || t[1] == "tagging" || t[1] == "participation"));
}

// VLAN 0 can be written (a piece 0-4094 stops at 4093), so 4095 bits.
using VlanSet = std::bitset<4095>;

// Calls f(first, last) for each comma piece of text, where a piece is one number or "a-b". Pieces
// that fail to read are skipped, as are pieces whose start is above the end once the end is
// clamped to 4094. Example: "1,5-7,4090-5000" gives (1,1), (5,7) and (4090,4094), while "9-3"
// gives nothing.
template <class F>
void for_each_vlan_range(std::string_view text, F&& f) {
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
    if (stop < *first) continue;
    // At most 4094 numbers per piece.
    stop = std::min<unsigned>(stop, *first + 4093u);
    f(*first, stop);
  }
}

// What one setting line does, worked out once for every entry of its block.
struct Setting {
  enum class Kind { none, description, shutdown, qos_trust, tagged, vlan, native_vlan, mode };
  Kind kind = Kind::none;
  std::string text;
  std::optional<std::uint16_t> number;
  // Used only by tagged lines, and reset before each list, so a line never carries the VLANs of
  // the line before it.
  VlanSet vlans;
};

// Sets s.kind to none and then matches exact token patterns, token counts included, so a line with
// extra or missing words stays none and changes nothing. s is reused across lines: old text,
// number and vlans remain, but apply_setting reads only the field that belongs to the new kind.
void read_setting(std::string_view line, const Tokens& t, Setting& s) {
  using K = Setting::Kind;
  const std::size_t n = t.size();
  auto is = [&](std::size_t i, std::string_view w) { return i < n && t[i] == w; };
  auto vlan_list = [&](std::string_view text) {
    s.kind = K::tagged;
    s.vlans.reset();
    for_each_vlan_range(text, [&](unsigned first, unsigned last) {
      for (unsigned v = first; v <= last; ++v) s.vlans.set(v);
    });
  };
  auto number = [&](K kind, std::string_view text) {
    s.kind = kind;
    s.number = read_unsigned<std::uint16_t>(text);
  };
  s.kind = K::none;
  if (is(0, "description")) {
    s.kind = K::description;
    // Read from the raw line, not the tokens, so inner spacing survives. Example: description
    // "Uplink A" gives Uplink A.
    s.text = std::string(strip_chars(utf8::trim(drop_scalars(line, 11)), "'\""));
  } else if (n == 1 && is(0, "shutdown")) {
    s.kind = K::shutdown;
  } else if (n >= 2 && is(0, "qos") && is(1, "trust")) {
    s.kind = K::qos_trust;
  } else if (n == 3 && is(0, "vlan") && is(1, "tagging")) {
    vlan_list(t[2]);
  } else if (n == 3 && is(0, "vlan") && is(1, "pvid")) {
    number(K::vlan, t[2]);
  } else if (n >= 3 && is(0, "switchport") && is(1, "mode")) {
    s.kind = K::mode;
    s.text = std::string(t[2]);
  } else if (n == 4 && is(0, "switchport") && is(1, "general") && is(2, "pvid")) {
    number(K::native_vlan, t[3]);
  } else if (n == 4 && is(0, "switchport") && is(1, "access") && is(2, "vlan")) {
    number(K::vlan, t[3]);
  } else if (n == 5 && is(0, "switchport") && is(1, "trunk") && is(2, "allowed") && is(3, "vlan")) {
    vlan_list(t[4]);
  } else if (n == 5 && is(0, "switchport") && is(1, "trunk") && is(2, "native") && is(3, "vlan")) {
    number(K::native_vlan, t[4]);
  } else if (n == 6 && is(0, "switchport") && is(1, "trunk") && is(2, "allowed") && is(3, "vlan") &&
             is(4, "add")) {
    vlan_list(t[5]);
  } else if (n == 7 && is(0, "switchport") && is(1, "general") && is(2, "allowed") &&
             is(3, "vlan") && is(4, "add") && is(6, "tagged")) {
    vlan_list(t[5]);
  }
}

// An entry while the configuration is read: its tagged VLANs as a set, made
// on the first tagged line, so that repeated lists cost no more than one.
struct Building {
  PortConfigEntry entry;
  // Null until the first tagged line, so a port with no tagged lines never allocates the 4095-bit
  // set.
  std::unique_ptr<VlanSet> tagged;
};

// A later line of the same kind overwrites the earlier value. Tagged lists are the exception: they
// are ORed together, so "allowed vlan" and "allowed vlan add" lines add up.
void apply_setting(Building& b, const Setting& s) {
  using K = Setting::Kind;
  PortConfigEntry& e = b.entry;
  switch (s.kind) {
    case K::none: break;
    case K::description: e.description = s.text; break;
    case K::shutdown: e.shutdown = true; break;
    case K::qos_trust: e.qos_trust = true; break;
    case K::mode: e.mode = s.text; break;
    case K::vlan: e.vlan = s.number; break;
    case K::native_vlan: e.native_vlan = s.number; break;
    case K::tagged:
      if (!b.tagged) b.tagged = std::make_unique<VlanSet>();
      *b.tagged |= s.vlans;
      break;
  }
}

// A name of the form "{}/{}" with a number range after the last '/'.
struct PortRange {
  std::string_view base;  // up to and including the last '/'
  std::uint32_t first, last;
  // Zero when the bounds are reversed, as in 5-3. The 64-bit width lets 0-4294967295 count 2^32
  // without overflow.
  std::uint64_t count() const { return last < first ? 0 : std::uint64_t(last) - first + 1; }
};

// Example: "gi1/0/1-4" gives base "gi1/0/" with 1 and 4. There is no range when the name has no
// '/', has no '-' after the last '/', or has a bound that fails to read.
std::optional<PortRange> port_range(std::string_view name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view tail = name.substr(slash + 1);
  std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto first = read_unsigned<std::uint32_t>(tail.substr(0, dash));
  auto last = read_unsigned<std::uint32_t>(tail.substr(dash + 1));
  if (!first || !last) return std::nullopt;
  return PortRange{name.substr(0, slash + 1), *first, *last};
}

// The port listing, for keeping only the names it holds while a heading is
// read. Names "{}/{}" ending in a plain decimal number are also kept by
// their base, so that a range finds its listed ports without being spelled
// out number by number.
class Listing {
 public:
  // Every name goes into names_. When the text after a name's last '/' reads back identical as a
  // decimal, that number is also filed under the base; "gi1/0/07" is not filed, because "7"
  // differs from "07". Each list is sorted and deduplicated so that listed_in can use lower_bound.
  explicit Listing(const std::vector<std::string>& names) {
    for (const auto& n : names) {
      names_.insert(n);
      std::size_t slash = n.rfind('/');
      if (slash == std::string::npos) continue;
      std::string_view tail = std::string_view(n).substr(slash + 1);
      auto v = read_unsigned<std::uint32_t>(tail, false);
      if (v && std::to_string(*v) == tail) numbers_[n.substr(0, slash + 1)].push_back(*v);
    }
    for (auto& [base, list] : numbers_) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
  }
  bool empty() const { return names_.empty(); }
  bool holds(const std::string& name) const { return names_.contains(name); }
  // The listed numbers of the range, ascending.
  template <class F>
  void listed_in(const PortRange& r, F&& f) const {
    auto it = numbers_.find(std::string(r.base));
    if (it == numbers_.end()) return;
    // Example: with 1, 3 and 9 listed under "gi1/0/", the range 2-8 calls f(3) only.
    auto from = std::lower_bound(it->second.begin(), it->second.end(), r.first);
    for (; from != it->second.end() && *from <= r.last; ++from) f(*from);
  }

 private:
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::vector<std::uint32_t>> numbers_;
};

struct Entries {
  std::vector<Building> list;
  std::unordered_map<std::string, std::size_t> index;

  // Returns the index of the entry with this name, and appends a new Building the first time the
  // name is seen. Callers keep indices, not references, because list can reallocate.
  std::size_t entry_for(std::string name) {
    auto [it, fresh] = index.try_emplace(name, list.size());
    if (fresh) list.push_back(Building{PortConfigEntry{std::move(name)}, nullptr});
    return it->second;
  }
};

std::vector<std::size_t> heading_entries(std::string_view trimmed_line, const Listing& listing,
                                         Entries& entries) {
  // The caller passes only lines starting with "interface ", so substr(10) drops that word; an
  // optional "range " may follow.
  auto rest = utf8::trim(trimmed_line.substr(10));
  if (rest.starts_with("range ")) rest.remove_prefix(6);
  std::vector<std::string> items;
  // A heading as a whole names no more ports than one range may.
  std::uint64_t total = 0;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t comma = rest.find(',', start);
    std::size_t end = comma == std::string_view::npos ? rest.size() : comma;
    std::string name = normalize_interface_name(rest.substr(start, end - start));
    start = end + 1;
    // VLAN, loopback and oob interfaces are skipped. So are items that are neither interface names
    // nor contain a '/'.
    if (name.empty() || name.starts_with("vlan") || name.starts_with("loopback") ||
        name.starts_with("oob"))
      continue;
    if (!is_interface_name(name) && name.find('/') == std::string::npos) continue;
    auto range = port_range(name);
    std::uint64_t count = range ? range->count() : 1;
    // A single range over the limit is skipped alone. If the heading's running sum passes
    // max_range_ports, the whole heading names nothing: 1/0/1-3000 and 1/0/1-2000 sum to 5000, so
    // the block is empty.
    if (count > max_range_ports) continue;
    total += count;
    if (total > max_range_ports) return {};
    items.push_back(std::move(name));
  }
  // Headings add up: without a listing to filter them, a few hundred short
  // lines could otherwise name a million ports. A heading whose new ports
  // would pass the bound stops at the first one over it.
  const std::size_t room = max_read_ports - entries.list.size();
  std::unordered_set<std::string> fresh;
  std::vector<std::string> ports;
  bool over = false;
  // Ports outside a non-empty listing are dropped. A port counts against room only if it is not
  // already an entry and has not been seen in this heading; once the count passes room, over stops
  // the rest.
  auto take = [&](std::string port) {
    if (!listing.empty() && !listing.holds(port)) return;
    if (!entries.index.contains(port) && fresh.insert(port).second && fresh.size() > room) over = true;
    ports.push_back(std::move(port));
  };
  for (const auto& name : items) {
    if (over) break;
    auto range = port_range(name);
    if (!range) {
      take(name);
    } else if (listing.empty()) {
      // With no listing, a range is spelled out number by number in 64 bits so that a last of
      // 2^32-1 still ends. With a listing, only listed numbers inside the range are visited.
      for (std::uint64_t v = range->first; v <= range->last && !over; ++v)
        take(std::string(range->base) + std::to_string(v));
    } else {
      listing.listed_in(*range, [&](std::uint32_t v) {
        if (!over) take(std::string(range->base) + std::to_string(v));
      });
    }
  }
  // No entries have been created yet, because entry_for runs only after this check. A heading over
  // the bound therefore leaves entries untouched.
  if (over) return {};
  std::vector<std::size_t> block;
  block.reserve(ports.size());
  for (auto& p : ports) block.push_back(entries.entry_for(std::move(p)));
  // A port named twice in one heading takes each setting once.
  std::sort(block.begin(), block.end());
  block.erase(std::unique(block.begin(), block.end()), block.end());
  return block;
}

// Moves the entry out and writes the tagged VLANs in ascending order from the bitset. If no mode
// line was seen, a port with tagged VLANs becomes trunk and its VLAN moves to native_vlan. A port
// with only a VLAN becomes access, and one with neither gets no mode.
PortConfigEntry finish(Building& b) {
  PortConfigEntry e = std::move(b.entry);
  if (b.tagged)
    for (std::size_t v = 0; v < b.tagged->size(); ++v)
      if (b.tagged->test(v)) e.tagged.push_back(static_cast<std::uint16_t>(v));
  if (!e.mode) {
    if (e.tagged.empty()) {
      if (e.vlan) e.mode = "access";
    } else {
      e.mode = "trunk";
      e.native_vlan = e.vlan;
      e.vlan.reset();
    }
  }
  return e;
}

// Reads two forms. One is "vlan name <id> <name>" on a single line. The other is an "interface
// vlan <id>" block whose "name" line gives the name. That block lasts while raw lines start with a
// space, and a later name for the same id overwrites an earlier one.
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
      // The name is whatever follows the third space. Example: "vlan name 10 Office LAN" gives
      // "Office LAN", while "vlan name 10" has only two spaces and stores an empty name.
      for (std::size_t i = 0; i < line.size() && found < 3; ++i)
        if (line[i] == ' ') {
          ++found;
          blank = i;
        }
      if (found == 3) name = utf8::trim(line.substr(blank + 1));
      names[*id] = std::string(strip_chars(name, "'\""));
      continue;
    }
    // 15 is the length of "interface vlan ". An id that fails to read clears the block state.
    if (starts_with_ci(line, "interface vlan ")) {
      auto id = read_unsigned<std::uint16_t>(utf8::trim(line.substr(15)));
      in_vlan_interface = id.has_value();
      if (id) current = *id;
      continue;
    }
    // Only double quotes are stripped here, not single quotes.
    if (line.starts_with("name ") && in_vlan_interface) {
      names[current] = std::string(strip_chars(utf8::trim(line.substr(5)), "\""));
      continue;
    }
    // Other lines keep the block open only if the raw text is indented. Lines handled above skip
    // this step, so their own indentation does not matter.
    in_vlan_interface = in_vlan_interface && !raw.empty() && raw.front() == ' ';
  }
  return names;
}

}  // namespace

// Example: "1,3-5" gives 1, 3, 4, 5. Order and repeats follow the text, so "1,1" gives 1 twice.
std::vector<std::uint16_t> parse_vlan_list(std::string_view text) {
  std::vector<std::uint16_t> out;
  for_each_vlan_range(text, [&](unsigned first, unsigned last) {
    for (unsigned v = first; v <= last; ++v) out.push_back(static_cast<std::uint16_t>(v));
  });
  return out;
}

// Splits at the first ASCII digit, maps the trimmed prefix with map_prefix and joins the two
// again. Example: "GigabitEthernet 1/0/1" gives "gi1/0/1". A name with no digit is mapped as a
// whole.
std::string normalize_interface_name(std::string_view item) {
  std::string text = ascii_lower(utf8::trim(utf8::trim(item)));
  std::size_t digit = 0;
  while (digit < text.size() && !is_ascii_digit(text[digit])) ++digit;
  auto prefix = utf8::trim(std::string_view(text).substr(0, digit));
  std::string name(map_prefix(prefix));
  name += std::string_view(text).substr(digit);
  return name;
}

// A name that is not a range comes back alone, and a range over max_range_ports gives nothing.
// Example: "gi1/0/1-3" gives gi1/0/1, gi1/0/2 and gi1/0/3.
std::vector<std::string> expand_interface_range(const std::string& name) {
  auto range = port_range(name);
  if (!range) return {name};
  std::uint64_t count = range->count();
  if (count > max_range_ports) return {};
  std::vector<std::string> out;
  out.reserve(count);
  // 64-bit arithmetic: a range ending at 2^32-1 must neither wrap nor loop forever.
  for (std::uint64_t v = range->first; v <= range->last; ++v)
    out.push_back(std::string(range->base) + std::to_string(v));
  return out;
}

PortConfigResult parse_port_config(std::vector<std::string> names, std::string_view config) {
  PortConfigResult result;
  result.names = std::move(names);
  const Listing listing(result.names);
  auto lines = split_lines(config);
  Entries all;
  // block is empty outside any heading and an empty vector for a heading that names no ports.
  // Settings are applied only when it is non-empty.
  std::optional<std::vector<std::size_t>> block;
  Tokens t;
  Setting setting;
  for (auto raw : lines) {
    auto line = utf8::trim(raw);
    if (line.starts_with("interface ")) {
      block = heading_entries(line, listing, all);
      continue;
    }
    if (line == "!" || line == "exit") {
      block.reset();
      continue;
    }
    tokenize(line, t);
    // Known settings, indented lines and blank lines stay in the block. Blank lines and lines
    // matching no setting pattern still change nothing. Any other line ends the block, so indented
    // lines after it are ignored until the next heading.
    if (is_setting_line(t) || raw.starts_with(' ') || line.empty()) {
      if (block && !block->empty() && !t.empty()) {
        read_setting(line, t, setting);
        // The line is parsed once, and the same Setting is applied to every port of the block.
        for (std::size_t i : *block) apply_setting(all.list[i], setting);
      }
    } else {
      block.reset();
    }
  }
  result.ports.reserve(all.list.size());
  for (auto& b : all.list) result.ports.push_back(finish(b));
  result.vlan_names = read_vlan_names(lines);
  return result;
}

// Unset optional fields and an empty tagged list are left out of each port object, while qosTrust
// and shutdown are always written. VLAN ids become string keys.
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
