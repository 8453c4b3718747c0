/*
 * Renders the configuration document into the CLI lines that apply_lines sends. Renderer walks the
 * document in a fixed order: hostname, global settings, VLANs, routes, DHCP, QoS, ports and
 * access. It appends lines and warnings to one RenderOutput and returns at the first invalid
 * value, so an error yields no lines at all. The order matters because VLAN settings record the
 * VLAN addresses that the DHCP step checks pools against. Only SG300 renders differently: routing
 * becomes a comment and a warning, queue numbers pass through unchanged, and ports use another
 * prefix. The IPv4, VLAN-list, quoting and control-character helpers at the end are free
 * functions.
 */
#include "config/render.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "json/utf8.hpp"

namespace tv::config {

namespace {

// Appended to a subject: "Hostname" plus this reads "Hostname can't contain control
// characters...".
constexpr std::string_view kControlHint = " can't contain control characters such as tabs or line breaks.";

// Space, and tab through carriage return (0x09-0x0D).
bool is_ascii_space(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

// ASCII bytes are tested directly. At a byte of 0x80 or more, utf8::next decodes the sequence;
// this branch does not advance i itself, so it relies on next to step past the sequence.
bool has_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (is_ascii_space(b)) return true;
      ++i;
    } else if (utf8::is_white_space(utf8::next(text, i))) {
      return true;
    }
  }
  return false;
}

// Every White_Space character outside ASCII is a multi-byte sequence, so a
// text that starts and ends with a non-space ASCII byte needs no trimming.
std::string_view trim(std::string_view text) {
  // Example: "vlan10" is returned as is, without calling utf8::trim.
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (first < 0x80 && last < 0x80 && !is_ascii_space(first) && !is_ascii_space(last)) return text;
  }
  return utf8::trim(text);
}

// Sums the sizes first, so the result is allocated once.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (auto p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto p : parts) out.append(p);
  return out;
}

// The trimmed text when it is present and not blank.
std::optional<std::string_view> given(const std::optional<std::string>& text) {
  // Blank counts as absent: "  " renders nothing, the same as a missing key.
  if (!text) return std::nullopt;
  auto t = trim(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits with an optional leading "+" and any leading zeros, up to
// `max`; anything else is no number.
std::optional<unsigned> parse_small_decimal(std::string_view text, unsigned max) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return std::nullopt;
  unsigned value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Checked after each digit, so value never exceeds max before the next multiply and can't
    // overflow. With max 32, "0033" fails at 33 and "+0032" gives 32.
    if (value > max) return std::nullopt;
  }
  return value;
}

std::string str(std::string_view s) { return std::string(s); }

// Holds the document, the SG300 switch and the output being built; each step method appends to
// out_ and returns early on the first bad value.
class Renderer {
 public:
  Renderer(const NetConfig& config, Dialect dialect)
      : c_(config), sg300_(dialect == Dialect::cisco_sg300) {}

  Result<RenderOutput> run() {
    // Most documents give a few lines per VLAN and port row; one reservation
    // saves the regrowth of large ones.
    out_.lines.reserve(16 + 6 * c_.vlans.size() + 6 * c_.ports.size() +
                       (c_.dhcp ? 8 * c_.dhcp->pools.size() : 0));
    TV_TRY(host_name());
    switch_settings();
    TV_TRY(vlans());
    TV_TRY(routes());
    TV_TRY(dhcp());
    TV_TRY(qos());
    TV_TRY(ports());
    access();
    // Nothing above lets a control character through; this keeps it so.
    for (const auto& l : out_.lines)
      if (has_control_character(l))
        return err("A rendered line holds a control character, so nothing was rendered.");
    // out_ is moved out, so each Renderer runs once.
    return std::move(out_);
  }

 private:
  void line(std::string text) { out_.lines.push_back(std::move(text)); }
  void warn(std::string text) { out_.warnings.push_back(std::move(text)); }
  // An absent flag writes nothing; true writes `on` and false writes `off`.
  void flag_line(const std::optional<bool>& flag, std::string_view on, std::string_view off) {
    if (flag) line(str(*flag ? on : off));
  }

  Result<void> host_name() {
    auto name = given(c_.device.hostname);
    if (!name) return {};
    // White space is tested before control characters, so a tab is reported as a space.
    if (has_white_space(*name)) return err("Hostname \"" + str(*name) + "\" can't contain spaces.");
    if (has_control_character(*name)) return err("Hostname" + str(kControlHint));
    line("hostname " + str(*name));
    return {};
  }

  void switch_settings() {
    const Global& g = c_.global;
    if (g.ip_routing) {
      // On SG300 routing is not sent: it is written as a "!" comment line, which apply_lines
      // skips, plus a warning.
      if (sg300_) {
        const std::string mode = *g.ip_routing ? "router" : "switch";
        line("! SG300: run `set system mode " + mode +
             "` from the terminal; the switch reboots to change modes");
        warn("SG300 switches change routing with `set system mode " + mode +
             "`, which reboots the switch and resets parts of the config. It is not sent "
             "automatically; run it from the terminal first.");
      } else {
        line(*g.ip_routing ? "ip routing" : "no ip routing");
      }
    }
    if (g.green_ethernet) {
      // One flag sets three lines, all on or all with "no ". Lines starting with "green-ethernet "
      // and "eee " are optional settings in apply, so a switch that rejects them does not stop the
      // write.
      const std::string no = *g.green_ethernet ? "" : "no ";
      line(no + "green-ethernet energy-detect");
      line(no + "green-ethernet short-reach");
      line(no + "eee enable");
    }
    flag_line(g.smartport, "macro auto enabled", "macro auto disabled");
    if (g.igmp_snooping) {
      // Turning snooping on also turns on multicast filtering first; turning it off leaves
      // filtering as it is.
      if (*g.igmp_snooping) line("bridge multicast filtering");
      line(*g.igmp_snooping ? "ip igmp snooping" : "no ip igmp snooping");
    }
    if (g.jumbo_frames) {
      line(*g.jumbo_frames ? "port jumbo-frame" : "no port jumbo-frame");
      warn(std::string("Jumbo frames ") + (*g.jumbo_frames ? "turn on" : "turn off") +
           " after the switch reboots. Save to startup config, then reboot it when convenient.");
    }
  }

  Result<void> vlans() {
    const auto& list = c_.vlans;
    // The global querier line is written first when any kept VLAN asks for a querier; removed
    // VLANs don't count, and this step never writes it as "no".
    if (std::any_of(list.begin(), list.end(), [](const Vlan& v) {
          return !v.remove && v.igmp && v.igmp->querier.value_or(false);
        }))
      line("ip igmp snooping querier");

    // The whole database block is checked and written before any VLAN's own
    // settings, so the first bad entry in list order decides.
    std::vector<std::uint16_t> kept;
    std::vector<std::uint16_t> removed;
    for (const Vlan& v : list) {
      // Checked for every entry, removed or kept, in list order.
      if (v.id == 0 || v.id > 4094)
        return err("VLAN " + std::to_string(v.id) + " is out of range (1-4094).");
      if (v.remove) {
        if (v.id == 1) return err("VLAN 1 is the default VLAN and can't be removed.");
        removed.push_back(v.id);
      } else if (v.id != 1) {
        kept.push_back(v.id);
      }
    }
    if (!kept.empty() || !removed.empty()) {
      line("vlan database");
      // Kept ids become one compact list: [20,10,11,12] gives "vlan 10-12,20".
      if (!kept.empty()) line("vlan " + format_vlan_list(std::move(kept)));
      for (auto id : removed) line("no vlan " + std::to_string(id));
      line("exit");
    }

    // Second pass in the same order; an error here still discards the database block already
    // written.
    for (const Vlan& v : list) {
      if (v.remove) continue;
      TV_TRY(vlan_settings(v));
    }
    return {};
  }

  Result<void> vlan_settings(const Vlan& v) {
    const std::string id = std::to_string(v.id);
    std::string name_line;
    std::string ip_line;
    if (auto name = given(v.name)) {
      // size() counts bytes, so a name of fewer than 32 multi-byte characters can already be
      // refused.
      if (name->size() > 32) return err("VLAN " + id + " name is longer than 32 characters.");
      if (has_control_character(*name)) return err("VLAN " + id + " name" + str(kControlHint));
      // cli_quote adds quotes only when the name has white space, dropping any " inside it.
      name_line = cat({"name ", cli_quote(*name)});
    }
    bool has_address = false;
    if (v.ip) {
      auto ip = trim(*v.ip);
      // Present but blank removes the address; absent leaves it alone.
      if (ip.empty()) {
        ip_line = "no ip address";
      } else {
        auto cidr = parse_ipv4_cidr(ip);
        if (!cidr) return err("VLAN " + id + ": " + cidr.error());
        ip_line = cat({"ip address ", format_ipv4(cidr->address), " ", format_ipv4(cidr->mask)});
        // Read later by dhcp(), which runs after vlans(), to check pool coverage.
        vlan_addresses_.push_back(cidr->address);
        has_address = true;
      }
    }
    // An interface block is written only when it has something to set.
    if (!name_line.empty() || !ip_line.empty()) {
      line(cat({"interface vlan ", id}));
      if (!name_line.empty()) line(std::move(name_line));
      if (!ip_line.empty()) line(std::move(ip_line));
      line("exit");
    }
    if (!v.igmp) return {};
    const VlanIgmp& igmp = *v.igmp;
    const std::string prefix = cat({"ip igmp snooping vlan ", id});
    // Example: snooping false on VLAN 10 gives "no ip igmp snooping vlan 10".
    if (igmp.snooping) line(cat({*igmp.snooping ? "" : "no ", prefix}));
    if (igmp.querier) {
      if (!*igmp.querier) {
        line(cat({"no ", prefix, " querier"}));
      } else {
        line(cat({prefix, " querier"}));
        // The querier address is used only when the querier is turned on; with querier false or
        // absent it is ignored.
        if (auto address = given(igmp.querier_address)) {
          auto parsed = parse_ipv4(*address);
          if (!parsed)
            return err("VLAN " + id + ": querier address `" + str(*address) +
                       "` is not an IPv4 address.");
          line(prefix + " querier address " + format_ipv4(*parsed));
        } else if (!has_address) {
          warn("VLAN " + id +
               " has the IGMP querier on but no IP address. Give the VLAN an IP or a querier "
               "address, or the querier has no source address to send from.");
        }
      }
    }
    if (igmp.immediate_leave)
      line(cat({*igmp.immediate_leave ? "" : "no ", prefix, " immediate-leave"}));
    return {};
  }

  Result<void> routes() {
    const auto& gateway = c_.global.default_gateway;
    // An absent or blank gateway writes nothing.
    if (auto text = given(gateway)) {
      auto address = parse_ipv4(*text);
      if (!address) return err("Default gateway `" + str(*text) + "` is not an IPv4 address.");
      line("ip default-gateway " + format_ipv4(*address));
    }
    for (const Route& r : c_.routes) {
      if (gateway && trim(r.prefix) == "0.0.0.0/0") continue;
      auto cidr = parse_ipv4_cidr(r.prefix);
      if (!cidr) return err("Route " + r.prefix + ": " + cidr.error());
      auto hop = parse_ipv4(trim(r.next_hop));
      if (!hop)
        return err("Route " + r.prefix + ": next hop `" + r.next_hop + "` is not an IPv4 address.");
      line("ip route " + format_ipv4(cidr->address) + " " + format_ipv4(cidr->mask) + " " +
           format_ipv4(*hop));
    }
    return {};
  }

  // Per-pool values shared by the pool checks; name and network_text are views into the document's
  // strings.
  struct PoolContext {
    std::string_view name;
    std::uint32_t network = 0;
    std::uint32_t mask = 0;
    std::string_view network_text;
    // Prefixes every pool error with the pool's name.
    Error fail(std::string_view why) const {
      return err("DHCP pool " + str(name) + ": " + str(why));
    }
  };

  static Result<std::uint32_t> check_pool_address(const PoolContext& pool, std::string_view label,
                                                  std::string_view text) {
    auto t = trim(text);
    auto address = parse_ipv4(t);
    if (!address) return pool.fail(str(label) + " `" + str(t) + "` is not an IPv4 address.");
    if ((*address & pool.mask) != pool.network)
      return pool.fail(str(label) + " " + format_ipv4(*address) + " is outside " +
                       str(pool.network_text) + ".");
    return *address;
  }

  Result<void> dhcp() {
    if (!c_.dhcp) return {};
    const Dhcp& d = *c_.dhcp;
    std::vector<std::string> uncovered;
    for (const DhcpPool& pool : d.pools) {
      auto name = trim(pool.name);
      if (name.empty()) return err("A DHCP pool has no name.");
      // Names are checked even for removal, so a bad name is an error either way.
      if (has_white_space(name) || name.size() > 32)
        return err("DHCP pool name \"" + str(name) + "\" must be one word of up to 32 characters.");
      if (has_control_character(name)) return err("A DHCP pool name" + str(kControlHint));
      // Removal writes one line and skips every other field and the coverage check.
      if (pool.remove) {
        line("no ip dhcp pool network " + str(name));
        continue;
      }
      PoolContext ctx{name, 0, 0, trim(pool.network)};
      // parse_ipv4_cidr trims on its own; network_text holds the trimmed text for messages.
      auto cidr = parse_ipv4_cidr(pool.network);
      if (!cidr) return ctx.fail(cidr.error());
      ctx.mask = cidr->mask;
      ctx.network = cidr->address & cidr->mask;
      line("ip dhcp pool network " + str(name));

      auto start = given(pool.start);
      auto end = given(pool.end);
      // No range covers the whole subnet; one bound without the other is an error.
      if (!start && !end) {
        line("address " + format_ipv4(ctx.network) + " " + format_ipv4(ctx.mask));
      } else if (!start || !end) {
        return ctx.fail("give both a start and an end address, or neither for the whole subnet.");
      } else {
        auto low = check_pool_address(ctx, "Start", *start);
        if (!low) return std::move(low).take_error();
        auto high = check_pool_address(ctx, "End", *end);
        if (!high) return std::move(high).take_error();
        if (*high < *low)
          return ctx.fail("start " + format_ipv4(*low) + " is after end " + format_ipv4(*high) + ".");
        line("address low " + format_ipv4(*low) + " high " + format_ipv4(*high) + " " +
             format_ipv4(ctx.mask));
      }
      if (auto gateway = given(pool.gateway)) {
        auto address = check_pool_address(ctx, "Gateway", *gateway);
        if (!address) return std::move(address).take_error();
        line("default-router " + format_ipv4(*address));
      }
      std::string servers;
      // Blank entries are skipped; the rest form one line separated by spaces.
      for (const auto& entry : pool.dns) {
        auto text = trim(entry);
        if (text.empty()) continue;
        auto address = parse_ipv4(text);
        if (!address) return ctx.fail("DNS server `" + str(text) + "` is not an IPv4 address.");
        if (!servers.empty()) servers.push_back(' ');
        servers += format_ipv4(*address);
      }
      if (!servers.empty()) line("dns-server " + servers);
      if (auto domain = given(pool.domain)) {
        if (has_white_space(*domain))
          return ctx.fail("domain name \"" + str(*domain) + "\" can't contain spaces.");
        if (has_control_character(*domain)) return ctx.fail("domain name" + str(kControlHint));
        line("domain-name " + str(*domain));
      }
      if (pool.lease_days) line("lease " + std::to_string(*pool.lease_days));
      line("exit");
      // A pool counts as covered when any VLAN address from vlans() falls in its subnet.
      const bool covered = std::any_of(vlan_addresses_.begin(), vlan_addresses_.end(),
                                       [&](std::uint32_t a) { return (a & ctx.mask) == ctx.network; });
      if (!covered) uncovered.push_back(str(name) + " (" + str(ctx.network_text) + ")");
    }
    if (d.server) {
      if (*d.server) {
        line("ip dhcp server");
        if (sg300_)
          warn("SG300 switches only run a DHCP server in router mode (`set system mode router`). "
               "If the switch rejects `ip dhcp server`, change modes from the terminal first.");
      } else {
        line("no ip dhcp server");
        // Turning the server off drops the coverage warning.
        uncovered.clear();
      }
    }
    if (!uncovered.empty()) {
      std::string names;
      for (const auto& n : uncovered) {
        if (!names.empty()) names += ", ";
        names += n;
      }
      warn("No VLAN on this form has an IP address in the subnet of DHCP pool " + names +
           ". The switch only hands out addresses on a VLAN it has an address in, so make sure "
           "it already has one.");
    }
    return {};
  }

  // configured is 1-4, already checked by qos(). Other dialects map 1, 2, 3, 4 to 1, 6, 7, 8, so
  // queue 2 gives 6; SG300 keeps the number.
  unsigned queue_number(unsigned configured) const {
    if (sg300_) return configured;
    static constexpr unsigned kMap[] = {0, 1, 6, 7, 8};
    return kMap[configured];
  }

  Result<void> qos() {
    if (!c_.qos) return {};
    const Qos& q = *c_.qos;
    std::vector<std::pair<unsigned, unsigned>> mappings;
    for (const auto& [key, queue] : q.dscp_to_queue)
      if (auto dscp = parse_small_decimal(key, 255)) mappings.emplace_back(*dscp, queue);
    // Profile "default", or no usable mapping, writes no QoS lines at all.
    if ((q.profile && *q.profile == "default") || mappings.empty()) return {};
    line("qos basic");
    line("qos trust dscp");
    for (const auto& [dscp, queue] : mappings) {
      // Mappings come in the map's text order, so "10" is checked before "9"; the first
      // out-of-range one in that order is reported.
      if (dscp > 63 || queue < 1 || queue > 4)
        return err("QoS: DSCP " + std::to_string(dscp) + " to queue " + std::to_string(queue) +
                   " is out of range (DSCP 0-63, queue 1-4).");
      line("qos map dscp-queue " + std::to_string(dscp) + " to " +
           std::to_string(queue_number(queue)));
    }
    return {};
  }

  Result<void> ports() {
    // A row without a profile falls back to these empty settings, so every pick below ends up
    // absent.
    static const PortSettings kNoProfile;
    const std::string_view port_prefix = sg300_ ? "gi1/1/" : "gi1/0/";
    std::vector<std::string> settings;
    for (const PortAssignment& row : c_.ports) {
      const PortSettings* profile = &kNoProfile;
      if (row.profile) {
        auto it = c_.port_profiles.find(*row.profile);
        if (it == c_.port_profiles.end())
          return err("Ports " + row.range + ": unknown port profile \"" + *row.profile + "\"");
        profile = &it->second;
      }
      const PortSettings& own = row.settings;
      // The row's value wins when set, else the profile's: row vlan absent and profile vlan 10
      // give 10.
      auto pick = [](const auto& mine, const auto& theirs) { return mine ? mine : theirs; };
      const auto mode = pick(own.mode, profile->mode);
      const auto vlan = pick(own.vlan, profile->vlan);
      const auto native_vlan = pick(own.native_vlan, profile->native_vlan);
      const auto qos_trust = pick(own.qos_trust, profile->qos_trust);
      const auto shutdown = pick(own.shutdown, profile->shutdown);
      const auto& tagged = own.tagged.empty() ? profile->tagged : own.tagged;
      // tagged falls back when the row's list is empty and description when it is absent; a blank
      // row description therefore hides the profile's one.
      const auto& description = own.description ? own.description : profile->description;

      std::string joined;
      std::size_t count = 0;
      // Splits the range on commas: "1-4, 7,gi1/0/9" becomes "gi1/0/1-4,gi1/0/7,gi1/0/9" outside
      // SG300, and empty pieces are dropped.
      std::string_view rest = row.range;
      while (true) {
        const auto comma = rest.find(',');
        const auto piece = trim(rest.substr(0, comma));
        if (!piece.empty()) {
          if (has_control_character(piece)) return err("A port row's range" + str(kControlHint));
          if (count++) joined.push_back(',');
          if (std::all_of(piece.begin(), piece.end(), [](char ch) { return is_digit(ch) || ch == '-'; }))
            joined += port_prefix;
          joined += piece;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      // A range of only commas or blanks gives no ports.
      if (count == 0) return err("A port row has no ports.");

      settings.clear();
      if (auto text = given(description)) {
        if (has_control_character(*text)) return err("Ports " + joined + ": description" + str(kControlHint));
        // Cut to 64 Unicode scalars, not bytes, then quoted if it holds white space.
        settings.push_back("description " + cli_quote(utf8::take_scalars(*text, 64)));
      }
      // A trunk ignores the access vlan, and any other mode ignores native and tagged VLANs; an
      // unset mode still writes the access vlan, with no mode line.
      if (mode == PortMode::trunk) {
        settings.push_back("switchport mode trunk");
        if (native_vlan) settings.push_back("switchport trunk native vlan " + std::to_string(*native_vlan));
        if (!tagged.empty())
          settings.push_back("switchport trunk allowed vlan add " + format_vlan_list(tagged));
      } else {
        if (mode == PortMode::access) settings.push_back("switchport mode access");
        if (vlan) settings.push_back("switchport access vlan " + std::to_string(*vlan));
      }
      if (qos_trust) settings.push_back(*qos_trust ? "qos trust" : "no qos trust");
      if (shutdown) settings.push_back(*shutdown ? "shutdown" : "no shutdown");
      // A row with nothing to set writes no block, though its profile and range were still
      // checked.
      if (settings.empty()) continue;
      // One piece without "-" is a single interface ("interface gi1/0/5"); a dash or several
      // pieces need "interface range".
      const bool single = count == 1 && joined.find('-') == std::string::npos;
      line((single ? "interface " : "interface range ") + joined);
      for (auto& s : settings) line(std::move(s));
      line("exit");
    }
    return {};
  }

  void access() {
    if (!c_.access) return;
    const Access& a = *c_.access;
    if (a.ssh) {
      // SSH on also turns on password login; "ip ssh password-auth" is an optional setting in
      // apply, so a switch that rejects it does not stop the write.
      if (*a.ssh) {
        line("ip ssh server");
        line("ip ssh password-auth");
      } else {
        line("no ip ssh server");
      }
    }
    flag_line(a.telnet, "ip telnet server", "no ip telnet server");
    flag_line(a.http, "ip http server", "no ip http server");
    flag_line(a.https, "ip http secure-server", "no ip http secure-server");
    // The lockout warning needs all four set to false; an absent one keeps it silent.
    auto off = [](const std::optional<bool>& f) { return f && !*f; };
    if (off(a.ssh) && off(a.telnet) && off(a.http) && off(a.https))
      warn("This turns off every remote way in. Only the console port will reach the switch "
           "afterwards.");
  }

  // A reference, so the document must outlive the Renderer; render_lines keeps both within one
  // call.
  const NetConfig& c_;
  const bool sg300_;
  RenderOutput out_;
  // Addresses of the kept VLANs, for the DHCP pools' coverage check.
  std::vector<std::uint32_t> vlan_addresses_;
};

}  // namespace

bool has_control_character(std::string_view text) {
  // No early exit: the loop stays branch-free, and the final guard runs it
  // over every rendered line. The text is UTF-8: the C1 controls U+0080 to
  // U+009F are C2 80 to C2 9F, the line and paragraph separators U+2028 and
  // U+2029 are E2 80 A8 and E2 80 A9; a console may take any of them as a
  // line end or the start of a control sequence.
  bool found = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto b1 = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0u;
    const auto b2 = i + 2 < n ? static_cast<unsigned char>(text[i + 2]) : 0u;
    // b1 and b2 read as 0 past the end, so a trailing C2 or E2 80 never matches. Tab (0x09), DEL
    // (0x7F) or C2 85 set found; C2 A0 does not.
    found |= (b < 0x20) | (b == 0x7F) | ((b == 0xC2) & (b1 >= 0x80) & (b1 <= 0x9F)) |
             ((b == 0xE2) & (b1 == 0x80) & ((b2 == 0xA8) | (b2 == 0xA9)));
  }
  return found;
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t n = 0;
    while (n < text.size() && n < 4 && is_digit(text[n])) ++n;
    if (n == 0 || n > 3 || (n > 1 && text[0] == '0')) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 255) return std::nullopt;
    address = (address << 8) | value;
    text.remove_prefix(n);
  }
  // Trailing text such as ".5" in "1.2.3.4.5" fails.
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string format_ipv4(std::uint32_t a) {
  // 16 bytes hold the longest form of 15 characters; the string is built from the written span, so
  // no terminator is needed.
  char buf[16];
  char* p = buf;
  for (int shift = 24; shift >= 0; shift -= 8) {
    p = std::to_chars(p, buf + sizeof buf, (a >> shift) & 0xFF).ptr;
    if (shift) *p++ = '.';
  }
  return std::string(buf, p);
}

Result<Ipv4Cidr> parse_ipv4_cidr(std::string_view text) {
  const auto t = trim(text);
  const auto slash = t.find('/');
  if (slash == std::string_view::npos)
    return err("`" + str(text) + "` needs a prefix length, like 10.10.20.1/24");
  const auto address_text = t.substr(0, slash);
  auto address = parse_ipv4(address_text);
  if (!address) return err("`" + str(address_text) + "` is not an IPv4 address");
  const auto length_text = t.substr(slash + 1);
  auto length = parse_small_decimal(length_text, 32);
  // Lengths 1-32 pass, so the shift is 0-31 bits: /24 gives ~0 << 8, that is 255.255.255.0. "/0",
  // "/33" and "/24x" fail.
  if (!length || *length == 0) return err("`/" + str(length_text) + "` is not a valid prefix length");
  return Ipv4Cidr{*address, ~std::uint32_t{0} << (32 - *length)};
}

// Taken by value, so sorting and removing duplicates leave the caller's list alone:
// [12,10,11,11,20] gives "10-12,20".
std::string format_vlan_list(std::vector<std::uint16_t> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::string out;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    if (!out.empty()) out.push_back(',');
    out += std::to_string(ids[i]);
    if (j > i) out += "-" + std::to_string(ids[j]);
    i = j + 1;
  }
  return out;
}

std::string cli_quote(std::string_view text) {
  // Text without white space is returned unchanged, quotes included. Otherwise every " is dropped
  // and the whole is wrapped: my "lab" sw gives "my lab sw".
  if (!has_white_space(text)) return str(text);
  std::string out = "\"";
  for (char ch : text)
    if (ch != '"') out.push_back(ch);
  out.push_back('"');
  return out;
}

Result<RenderOutput> render_lines(const NetConfig& config, Dialect dialect) {
  return Renderer(config, dialect).run();
}

// Same sequence as apply_lines, as one text: "configure terminal", every line including comment
// lines, "end" and optionally the save. 64 covers the fixed commands, which take 58 bytes with
// their line breaks.
std::string build_script(const std::vector<std::string>& lines, bool save) {
  std::size_t size = 64;
  for (const auto& l : lines) size += l.size() + 1;
  std::string script;
  script.reserve(size);
  script += "configure terminal\n";
  for (const auto& l : lines) {
    script += l;
    script.push_back('\n');
  }
  script += "end\n";
  if (save) script += "copy running-config startup-config\n";
  return script;
}

}  // namespace tv::config
