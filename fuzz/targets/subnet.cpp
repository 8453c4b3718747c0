// The subnet scan's argument: its reading and the hosts it stands for.

#include "netscan/scan.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  auto subnet = netscan::parse_cidr(fuzz::as_text(data, size));
  if (!subnet) {
    FUZZ_CHECK(!subnet.error().empty());
    return 0;
  }
  FUZZ_CHECK(subnet->prefix >= 22 && subnet->prefix <= 30);
  auto hosts = netscan::host_list(*subnet);
  FUZZ_CHECK(!hosts.empty() && hosts.size() <= netscan::scan_host_limit);
  for (auto h : hosts) FUZZ_CHECK(netscan::in_subnet(h, *subnet));
  return 0;
}
