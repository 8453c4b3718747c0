#include <atomic>
#include <memory>

#include "lib/commands.hpp"
#include "updater/installer.hpp"
#include "updater/settings.hpp"
#include "updater/updater.hpp"

namespace tv::lib {

namespace {

// One call's updater with the real HTTP client. Built anew for every call;
// nothing is kept between calls. A check builds nothing else: how a release
// would be installed is no concern of it.
struct UpdaterParts {
  updater::CurlClient http;
  std::optional<updater::Updater> updater;
};

Result<std::unique_ptr<UpdaterParts>> build_updater(AppHandle& handle) {
  updater::UpdaterSettings settings = handle.updater_settings();
  std::string version = updater::app_version();
  auto parts = std::make_unique<UpdaterParts>(UpdaterParts{
      updater::CurlClient(updater::CurlOptions{"tessavane/" + version, settings.ca_file}),
      std::nullopt});
  auto built = updater::build_updater(
      {settings.endpoint, settings.public_key, version, updater::package_kind()}, parts->http);
  if (!built) return std::move(built).take_error();
  parts->updater.emplace(std::move(built).value());
  return parts;
}

}  // namespace

Result<json::OJson> cmd_update_check(const json::Json&, Services& services) {
  auto parts = build_updater(services.handle);
  if (!parts) return std::move(parts).take_error();
  auto release = (*parts)->updater->check();
  if (!release) return std::move(release).take_error();
  if (!*release) return json::OJson(nullptr);
  json::OJson info = json::OJson::object();
  info["version"] = (*release)->version;
  info["notes"] = (*release)->notes ? json::OJson((*release)->notes.value()) : json::OJson(nullptr);
  return info;
}

Result<json::OJson> cmd_update_install(const json::Json&, Services& services) {
  // One install at a time: a second one beside it would download and install
  // the package again and restart the application under the first.
  static std::atomic<bool> installing{false};
  if (installing.exchange(true))
    return err("An update is already being installed.");
  struct Ended {
    ~Ended() { installing = false; }
  } ended;
  // The executable's path is read now, before an install replaces the file.
  auto place = updater::own_install_place(updater::package_kind());
  if (!place) return std::move(place).take_error();
  auto parts = build_updater(services.handle);
  if (!parts) return std::move(parts).take_error();
  AppHandle& handle = services.handle;
  auto make_road = [&]() {
    return updater::make_install_road(
        *place, [&handle](std::string_view version, updater::Secret& password) {
          return handle.ask_password("Tessavane needs your password to install version " +
                                         std::string(version) + ".",
                                     password);
        });
  };
  // Returns only when there was nothing to install or something failed; a
  // successful install restarts the application and the call stays
  // unanswered.
  auto done = updater::install_update(*(*parts)->updater, make_road);
  if (!done) return std::move(done).take_error();
  return json::OJson(nullptr);
}

}  // namespace tv::lib
