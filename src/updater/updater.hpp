#pragma once
// Update check and install against one release endpoint. Built anew for
// every command call; it keeps nothing between calls.

#include <optional>
#include <string>
#include <vector>

#include "updater/http.hpp"
#include "updater/minisign.hpp"
#include "updater/seams.hpp"
#include "updater/semver.hpp"

namespace tv::updater {

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;       // Base64 of the minisign public-key file
  std::string current_version;  // the running application's
  std::optional<std::string> kind;  // the package-kind mark, if any
  std::string os = "linux";
  std::string arch = "x86_64";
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
  // Downloads the release's package, verifies it and installs it. Nothing is
  // installed unless the signature holds.
  Result<void> download_and_install(const Release& release);
  Error restart() { return restarter_->restart(); }

 private:
  friend Result<Updater> build_updater(const UpdaterConfig&, HttpClient&, Installer&, Restarter&);
  Updater(std::string endpoint, PublicKey key, Version current, std::vector<std::string> keys,
          HttpClient& http, Installer& installer, Restarter& restarter)
      : endpoint_(std::move(endpoint)), key_(key), current_(std::move(current)),
        platform_keys_(std::move(keys)), http_(&http), installer_(&installer),
        restarter_(&restarter) {}

  std::string endpoint_;
  PublicKey key_;
  Version current_;
  std::vector<std::string> platform_keys_;
  HttpClient* http_;
  Installer* installer_;
  Restarter* restarter_;
};

// Refuses an endpoint that is not a readable https URL, and a malformed key.
Result<Updater> build_updater(const UpdaterConfig& config, HttpClient& http, Installer& installer,
                              Restarter& restarter);

// The install command's course: check, and when there is a newer release
// download, verify, install and restart. Answers nothing when there is no
// update; when a restart happens it does not return at all.
Result<void> install_update(Updater& updater);

// Checks that text is an absolute https URL with a host.
Result<void> check_https_url(std::string_view url, std::string_view what);

}  // namespace tv::updater
