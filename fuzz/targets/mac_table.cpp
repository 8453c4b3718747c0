// MAC address tables of every dialect, as the session hands them over.

#include "drivers/parse_mac.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  std::string text = utf8::lossy(fuzz::as_text(data, size));
  auto entries = drivers::parse_mac_table(text);
  for (const auto& e : entries) {
    FUZZ_CHECK(e.mac.size() == 17);
    if (e.vlan) FUZZ_CHECK(*e.vlan >= 1 && *e.vlan <= 4094);
  }
  (void)drivers::to_json(entries).dump();
  return 0;
}
