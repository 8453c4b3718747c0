// ARP tables of the switches and of this computer's `arp`.

#include "drivers/parse_arp.hpp"
#include "drivers/tokens.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  std::string text = utf8::lossy(fuzz::as_text(data, size));
  auto entries = drivers::parse_arp_table(text);
  for (const auto& e : entries) {
    // Each parsed entry must hold an address that reads back as IPv4 and a MAC of exactly 17
    // characters.
    FUZZ_CHECK(drivers::parse_ipv4(e.ip).has_value());
    FUZZ_CHECK(e.mac.size() == 17);
  }
  std::size_t lines = 0;
  drivers::for_each_line(text, [&](std::string_view line) {
    if (drivers::parse_arp_line(line)) ++lines;
  });
  // The table parser may yield no more entries than there are lines that parse_arp_line accepts on
  // their own.
  FUZZ_CHECK(lines >= entries.size());
  (void)drivers::to_json(entries).dump();
  return 0;
}
