#include <memory>

#include "lib/commands.hpp"
#include "updater/installer.hpp"
#include "updater/settings.hpp"
#include "updater/updater.hpp"

namespace tv::lib {

namespace {

// One call's updater with the real HTTP client, installer and restarter.
// Built anew for every call; nothing is kept between calls.
struct UpdaterParts {
  updater::CurlClient http;
  std::unique_ptr<updater::Installer> installer;
  std::unique_ptr<updater::Restarter> restarter;
  std::optional<updater::Updater> updater;
};

Result<std::unique_ptr<UpdaterParts>> build_updater(AppHandle& handle) {
  updater::UpdaterSettings settings = handle.updater_settings();
  std::string version = updater::app_version();
  auto kind = updater::package_kind();
  // The path is read now, before an install can replace the file behind it.
  auto exe = updater::own_executable();
  if (!exe) return std::move(exe).take_error();
  auto installer = updater::make_installer(kind, *exe, [&handle](std::string& password) {
    return handle.ask_password(
        "Installing the Tessavane update needs administrator rights. Enter your password.",
        password);
  });
  if (!installer) return std::move(installer).take_error();

  auto parts = std::make_unique<UpdaterParts>(UpdaterParts{
      updater::CurlClient(updater::CurlOptions{"tessavane/" + version, settings.ca_file}),
      std::move(installer).value(),
      std::make_unique<updater::ExecRestarter>(*exe, updater::own_arguments()), std::nullopt});
  auto built = updater::build_updater({settings.endpoint, settings.public_key, version, kind},
                                      parts->http, *parts->installer, *parts->restarter);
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
  auto parts = build_updater(services.handle);
  if (!parts) return std::move(parts).take_error();
  // Returns only when there was nothing to install or something failed; a
  // successful install restarts the application and the call stays
  // unanswered.
  auto done = updater::install_update(*(*parts)->updater);
  if (!done) return std::move(done).take_error();
  return json::OJson(nullptr);
}

}  // namespace tv::lib
