#pragma once
// The self-update settings this build carries, the running version and the
// package-kind mark that the packaging step writes into the executable.

#include <optional>
#include <string>

namespace tv::updater {

struct UpdaterSettings {
  std::string endpoint;    // https address of the release manifest
  std::string public_key;  // Base64 of the minisign public-key file
  // Extra trusted certificates for the endpoint; set only by test builds.
  std::string ca_file;
};

// The build's settings. Test builds take TV_TEST_UPDATE_ENDPOINT,
// TV_TEST_UPDATE_PUBLIC_KEY and TV_TEST_UPDATE_CA_FILE from the environment
// when they are set.
UpdaterSettings build_settings();

// The running application's version, "0.1.0".
std::string app_version();

// "deb" in the executable of the Debian package; nothing in a plain build.
std::optional<std::string> package_kind();

}  // namespace tv::updater
