// The token recognisers every parser shares, on every token of the input.

#include "drivers/parse_port_config.hpp"
#include "drivers/text.hpp"
#include "drivers/tokens.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  std::string text = utf8::lossy(fuzz::as_text(data, size));
  std::vector<std::string_view> tokens;
  drivers::tokenize(text, tokens);
  std::size_t chars = 0;
  for (auto t : tokens) {
    chars += t.size();
    FUZZ_CHECK(!t.empty());
    if (auto mac = drivers::normalize_mac(t)) {
      FUZZ_CHECK(mac->size() == 17);
      FUZZ_CHECK(drivers::normalize_mac(*mac) == mac);
    }
    if (auto v = drivers::parse_vlan_token(t)) FUZZ_CHECK(*v >= 1 && *v <= 4094);
    (void)drivers::parse_vlan_cell(t);
    if (auto ip = drivers::parse_ipv4_token(t)) {
      FUZZ_CHECK(drivers::parse_ipv4(drivers::format_ipv4(*ip)) == ip);
    }
    if (auto n = drivers::read_unsigned<std::uint16_t>(t)) FUZZ_CHECK(t.size() >= 1);
    auto vlans = drivers::parse_vlan_list(t);
    for (auto v : vlans) FUZZ_CHECK(v <= 4094);
    FUZZ_CHECK(vlans.size() <= 4094 * (1 + std::size_t(std::count(t.begin(), t.end(), ','))));
    (void)drivers::has_port_mark(t);
    (void)drivers::contains_ci(t, "vlan");
  }
  FUZZ_CHECK(chars <= text.size());
  FUZZ_CHECK(utf8::valid(drivers::to_lower(text)));
  FUZZ_CHECK(utf8::count_scalars(utf8::take_scalars(text, 7)) <= 7);
  return 0;
}
