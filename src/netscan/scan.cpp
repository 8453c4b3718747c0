/*
 * Turns a subnet written as text into its host addresses, pings them all from several threads,
 * then reads the ARP cache with arp -an. It keeps only the entries inside that subnet. The pings'
 * results are ignored; they serve only to fill the cache, which is why the threads are joined
 * before arp runs. The threads share only an atomic index into the host list.
 */
#include "netscan/scan.hpp"

#include <atomic>
#include <system_error>
#include <thread>

#include "drivers/tokens.hpp"
#include "json/utf8.hpp"
#include "netscan/process.hpp"

namespace tv::netscan {

namespace {

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined; /24 gives
// 0xFFFFFF00.
std::uint32_t mask_of(std::uint8_t prefix) {
  return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
}

}  // namespace

Result<Subnet> parse_cidr(std::string_view cidr) {
  cidr = utf8::trim(cidr);
  std::string_view address = cidr, prefix = "24";
  if (std::size_t slash = cidr.find('/'); slash != std::string_view::npos) {
    address = cidr.substr(0, slash);
    prefix = cidr.substr(slash + 1);
  }
  auto ip = drivers::parse_ipv4(address);
  if (!ip) return err("`" + std::string(address) + "` is not an IPv4 address");
  auto length = drivers::read_unsigned<std::uint8_t>(prefix);
  if (!length) return err("`" + std::string(prefix) + "` is not a prefix length");
  if (*length < 22 || *length > 30) return err("Pick a subnet between /22 and /30.");
  return Subnet{*ip, *length};
}

std::vector<std::uint32_t> host_list(const Subnet& subnet) {
  std::uint32_t network = subnet.address & mask_of(subnet.prefix);
  std::uint64_t count = (std::uint64_t{1} << (32 - subnet.prefix)) - 2;
  if (count > scan_host_limit) count = scan_host_limit;
  std::vector<std::uint32_t> hosts;
  hosts.reserve(count);
  for (std::uint64_t i = 1; i <= count; ++i) hosts.push_back(network + static_cast<std::uint32_t>(i));
  return hosts;
}

// Both sides are masked, so the subnet's address need not be the network address.
bool in_subnet(std::uint32_t address, const Subnet& subnet) {
  std::uint32_t mask = mask_of(subnet.prefix);
  return (address & mask) == (subnet.address & mask);
}

void ping_host(std::uint32_t address) {
  (void)run_discarding({"ping", "-c", "1", "-W", "1", drivers::format_ipv4(address)});
}

Result<std::vector<drivers::ArpEntry>> scan_subnet(std::string_view cidr, const ScanOptions& options) {
  auto subnet = parse_cidr(cidr);
  if (!subnet) return std::move(subnet).take_error();
  const auto hosts = host_list(*subnet);

  // Each worker takes the next host in order, so at most `concurrency`
  // pings run at once and they start in host order as earlier ones end.
  std::atomic<std::size_t> next{0};
  auto sweep = [&] {
    // fetch_add hands out each index exactly once, however many threads call it.
    for (std::size_t i; (i = next.fetch_add(1)) < hosts.size();) ping_host(hosts[i]);
  };
  std::vector<std::thread> workers;
  // The calling thread is one of the workers.
  const std::size_t wanted = std::min(std::max<std::size_t>(options.concurrency, 1), hosts.size());
  for (std::size_t w = 1; w < wanted; ++w) {
    try {
      workers.emplace_back(sweep);
    } catch (const std::system_error&) {
      // A thread that cannot be created stops adding threads; those already running and the caller
      // cover every host.
      break;  // fewer threads only make the sweep slower
    }
  }
  sweep();
  for (auto& t : workers) t.join();

  auto arp = run_capturing({"arp", "-an"}, options.arp_fallback, options.arp_deadline);
  if (!arp) return err("Could not read the ARP cache: " + arp.error());

  std::vector<drivers::ArpEntry> found;
  // Lossy decoding keeps invalid bytes from failing the parse. Entries with an unreadable address
  // or one outside the subnet are dropped, since the cache may hold other networks.
  for (auto& e : drivers::parse_arp_table(utf8::lossy(arp->out))) {
    auto ip = drivers::parse_ipv4(e.ip);
    if (ip && in_subnet(*ip, *subnet)) found.push_back(std::move(e));
  }
  return found;
}

}  // namespace tv::netscan
