#pragma once
// The release manifest at the update endpoint and the choice of this
// platform's package in it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace tv::updater {

struct ReleasePackage {
  std::string url;
  std::string signature;
};

struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, ReleasePackage>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

// Reads the body of the endpoint's answer.
Result<ReleaseManifest> parse_manifest(std::string_view body);

// "linux-x86_64-deb" then "linux-x86_64" for a build marked "deb"; only the
// second without a mark.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       const std::optional<std::string>& kind);

// The first platform key present in `platforms`, or without `platforms` the
// top-level url and signature.
Result<ReleasePackage> select_package(const ReleaseManifest& manifest,
                                      const std::vector<std::string>& keys);

}  // namespace tv::updater

namespace tv::json {
template <>
struct Reader<updater::ReleasePackage> {
  static Result<updater::ReleasePackage> read(const Json& v);
};
template <>
struct Reader<updater::ReleaseManifest> {
  static Result<updater::ReleaseManifest> read(const Json& v);
};
}  // namespace tv::json
