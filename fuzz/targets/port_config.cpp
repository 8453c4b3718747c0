// The port configuration reader: a running configuration, with a port
// listing before a \x01 byte when the input holds one. Keeping listed names
// while reading must give the records that filtering afterwards would.

#include <set>

#include "drivers/command_set.hpp"
#include "drivers/parse_port_config.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  std::string text = utf8::lossy(fuzz::as_text(data, size));
  std::string_view config = text, listing;
  if (auto at = text.find('\x01'); at != std::string::npos) {
    listing = config.substr(0, at);
    config.remove_prefix(at + 1);
  }
  std::vector<std::string> names = drivers::parse_port_names(listing);
  auto r = drivers::parse_port_config(names, config);

  std::set<std::string> listed(names.begin(), names.end()), seen;
  FUZZ_CHECK(r.ports.size() <= drivers::max_read_ports);
  for (const auto& p : r.ports) {
    FUZZ_CHECK(seen.insert(p.name).second);
    if (!names.empty()) FUZZ_CHECK(listed.count(p.name));
    for (std::size_t i = 0; i < p.tagged.size(); ++i) {
      FUZZ_CHECK(p.tagged[i] <= 4094);
      if (i) FUZZ_CHECK(p.tagged[i - 1] < p.tagged[i]);
    }
  }
  // Without a listing every named port is kept; bounded here so that one
  // input stays quick.
  if (!names.empty() && config.size() <= 2048) {
    auto all = drivers::parse_port_config({}, config);
    std::vector<drivers::PortConfigEntry> kept;
    for (auto& p : all.ports)
      if (listed.count(p.name)) kept.push_back(std::move(p));
    FUZZ_CHECK(kept == r.ports);
    FUZZ_CHECK(all.vlan_names == r.vlan_names);
  }
  (void)drivers::to_json(r).dump();
  return 0;
}
