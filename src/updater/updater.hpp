#pragma once
// Update check and install against one release endpoint. Built anew for
// every command call; it keeps nothing between calls.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/http.hpp"
#include "updater/minisign.hpp"
#include "updater/seams.hpp"
#include "updater/semver.hpp"

namespace tv::updater {

struct UpdateLimits {
  std::size_t manifest_bytes = kManifestSizeLimit;
  std::size_t package_bytes = kPackageSizeLimit;
  std::chrono::milliseconds check_time = kCheckTimeLimit;
  std::chrono::milliseconds download_time = kDownloadTimeLimit;
};

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;       // Base64 of the minisign public-key file
  std::string current_version;  // the running application's
  std::optional<std::string> kind;  // the package-kind mark, if any
  std::string os = "linux";
  std::string arch = "x86_64";
  UpdateLimits limits{};
};

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

class Updater {
 public:
  // The newest release when it is newer than the running version.
  Result<std::optional<Release>> check();
  // The release's package, downloaded and verified: only bytes whose
  // signature holds come back.
  Result<std::string> download(const Release& release);

 private:
  friend Result<Updater> build_updater(const UpdaterConfig&, HttpClient&);
  Updater(std::string endpoint, PublicKey key, Version current, std::vector<std::string> keys,
          UpdateLimits limits, HttpClient& http)
      : endpoint_(std::move(endpoint)), key_(key), current_(std::move(current)),
        platform_keys_(std::move(keys)), limits_(limits), http_(&http) {}

  std::string endpoint_;
  PublicKey key_;
  Version current_;
  std::vector<std::string> platform_keys_;
  UpdateLimits limits_;
  HttpClient* http_;
};

// Refuses an endpoint that is not a readable https URL, and a malformed key.
Result<Updater> build_updater(const UpdaterConfig& config, HttpClient& http);

// How a release is put in place and started. Made only once there is a
// release to install, so that a check never depends on it.
struct InstallRoad {
  std::unique_ptr<Installer> installer;
  std::unique_ptr<Restarter> restarter;
};
using InstallRoadMaker = std::function<Result<InstallRoad>()>;

// The install command's course: check, and when there is a newer release
// download, verify, install and restart. Answers nothing when there is no
// update; when a restart happens it does not return at all.
Result<void> install_update(Updater& updater, const InstallRoadMaker& make_road);

// Checks that text is an absolute https URL with a host.
Result<void> check_https_url(std::string_view url, std::string_view what);

}  // namespace tv::updater
