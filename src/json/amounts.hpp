#pragma once
// Byte counts as messages about a limit name them.

#include <cstddef>
#include <string>

namespace tv {

// "64 MiB", "512 KiB" or "1000 bytes": the largest unit that divides it.
inline std::string amount_text(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace tv
