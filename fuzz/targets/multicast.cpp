// IGMP snooping group tables.

#include "drivers/parse_multicast.hpp"
#include "json/utf8.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  std::string text = utf8::lossy(fuzz::as_text(data, size));
  auto entries = drivers::parse_multicast_groups(text);
  // Every returned entry names a group, whatever the text.
  for (const auto& e : entries) FUZZ_CHECK(!e.group.empty());
  (void)drivers::to_json(entries).dump();
  return 0;
}
