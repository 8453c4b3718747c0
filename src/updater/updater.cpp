/*
 * Builds an Updater from its configuration and drives the update course through it. build_updater
 * checks the endpoint, decodes the public key and parses the running version, and any failure ends
 * the build. check reads the release manifest and answers a Release for this platform's package
 * only when its version is newer than the running one. download fetches that package under the
 * package limits and hands it back only once its signature is verified with the stored key.
 * install_update chains check, the install road, download, install and restart, and stops at the
 * first error.
 */
#include "updater/updater.hpp"

#include "updater/manifest.hpp"

namespace tv::updater {

Result<Updater> build_updater(const UpdaterConfig& config, HttpClient& http) {
  TV_TRY(check_https_url(config.endpoint, "update endpoint"));
  auto key = decode_public_key(config.public_key);
  if (!key) return std::move(key).take_error();
  auto current = parse_version(config.current_version);
  // A key error passes through unchanged, but a version error is wrapped into a sentence that
  // begins with "The running version ".
  if (!current) return err("The running version " + current.error() + ".");
  // The Updater keeps a pointer to http, so the client must outlive the returned Updater.
  return Updater(config.endpoint, *key, std::move(current).value(),
                 platform_keys(config.os, config.arch, config.kind), config.limits, http);
}

Result<std::optional<Release>> Updater::check() {
  auto response = http_->get({endpoint_, "application/json", "release manifest",
                              limits_.manifest_bytes, limits_.check_time});
  if (!response) return std::move(response).take_error();
  // A 204 means there is no release and is answered as an empty optional, not an error. Because
  // 204 lies inside 2xx, it must be caught first, or its empty body would reach the manifest
  // parser.
  if (response->status == 204) return std::optional<Release>{};
  if (response->status < 200 || response->status > 299)
    return err("No release was found at the update endpoint (status " +
               std::to_string(response->status) + ").");
  auto manifest = parse_manifest(response->body);
  if (!manifest) return std::move(manifest).take_error();
  auto version = parse_version(manifest->version);
  if (!version) return err("The release's version " + version.error() + ".");
  // The package is looked up before the versions are compared, so a
  // manifest without this platform fails even when it is not newer.
  auto package = select_package(*manifest, platform_keys_);
  if (!package) return std::move(package).take_error();
  // Equal counts as not newer: running 1.2.0 against a manifest 1.2.0 gives compare 0, so the
  // answer is an empty optional.
  if (compare(*version, current_) <= 0) return std::optional<Release>{};
  return std::optional<Release>{Release{manifest->version, manifest->notes,
                                        std::move(package->url), std::move(package->signature)}};
}

Result<std::string> Updater::download(const Release& release) {
  auto response = http_->get({release.url, "application/octet-stream", "update package",
                              limits_.package_bytes, limits_.download_time});
  if (!response) return std::move(response).take_error();
  if (response->status < 200 || response->status > 299)
    return err("Downloading the update failed with status " + std::to_string(response->status) +
               ".");
  // The whole body is verified, with the release's version passed along, before any byte is
  // returned.
  TV_TRY(verify_signature(key_, response->body, release.signature, release.version));
  return std::move(response->body);
}

Result<void> install_update(Updater& updater, const InstallRoadMaker& make_road) {
  auto release = updater.check();
  if (!release) return std::move(release).take_error();
  // No newer release: success with nothing done, and make_road is never called.
  if (!*release) return {};
  // Before the download, so that a build that cannot install learns it
  // without fetching the package.
  auto road = make_road();
  if (!road) return std::move(road).take_error();
  auto package = updater.download(**release);
  if (!package) return std::move(package).take_error();
  TV_TRY(road->installer->install(*package, (*release)->version));
  // The restart's result becomes the command's result. It runs only after install succeeded.
  return road->restarter->restart();
}

}  // namespace tv::updater
