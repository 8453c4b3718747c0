#pragma once
// The subnet scan: ping every host of a local IPv4 subnet so that this
// computer's ARP cache fills, then read that cache with `arp -an`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/parse_arp.hpp"
#include "json/result.hpp"

namespace tv::netscan {

inline constexpr std::size_t scan_host_limit = 1024;
inline constexpr std::size_t ping_concurrency = 64;

struct Subnet {
  std::uint32_t address;  // as written, not necessarily the network address
  std::uint8_t prefix;
};

// "a.b.c.d/len" or "a.b.c.d" (then /24); the prefix must be 22 to 30.
Result<Subnet> parse_cidr(std::string_view cidr);
// Every address strictly between the network and broadcast addresses.
std::vector<std::uint32_t> host_list(const Subnet& subnet);
bool in_subnet(std::uint32_t address, const Subnet& subnet);

// One echo request with a one-second reply time-out; the outcome is of no
// interest, only its effect on the ARP cache.
void ping_host(std::uint32_t address);

struct ScanOptions {
  std::size_t concurrency = ping_concurrency;
  // A last guard: with -n arp looks no names up, but it may still hang.
  std::chrono::milliseconds arp_deadline{60000};
  // Debian keeps arp in /usr/sbin, often missing from a desktop user's PATH.
  std::string arp_fallback = "/usr/sbin/arp";
};

Result<std::vector<drivers::ArpEntry>> scan_subnet(std::string_view cidr, const ScanOptions& options = {});

}  // namespace tv::netscan
