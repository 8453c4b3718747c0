#pragma once
// Semantic versions as release manifests write them: MAJOR.MINOR.PATCH with
// an optional pre-release and build part. Ordering follows the semantic
// versioning rules; build metadata takes no part in it.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"

namespace tv::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers, empty for a release
  std::string build;
};

Result<Version> parse_version(std::string_view text);

std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace tv::updater
