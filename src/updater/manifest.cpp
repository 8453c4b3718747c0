/*
 * Turns the endpoint's JSON answer into a ReleaseManifest and picks this platform's package from
 * it. parse_manifest parses the text and hands the document to the field-table readers below, so a
 * JSON syntax error and a missing or mistyped field both come back as an error result.
 * select_package then tries the keys made by platform_keys in order, and uses the top-level url
 * and signature only when the manifest has no platforms map.
 */
#include "updater/manifest.hpp"

namespace tv::json {

Result<updater::ReleasePackage> Reader<updater::ReleasePackage>::read(const Json& v) {
  updater::ReleasePackage p;
  // A package entry needs both url and signature; nothing here fills in one from the other.
  const Field fields[] = {field("url", p.url, Presence::required),
                          field("signature", p.signature, Presence::required)};
  TV_TRY(read_record(v, "ReleasePackage", fields));
  return p;
}

Result<updater::ReleaseManifest> Reader<updater::ReleaseManifest>::read(const Json& v) {
  updater::ReleaseManifest m;
  // Only version is required here, because url and signature at the top level are needed only when
  // platforms is absent.
  const Field fields[] = {field("version", m.version, Presence::required),
                          field("notes", m.notes),
                          field("pub_date", m.pub_date),
                          field("platforms", m.platforms),
                          field("url", m.url),
                          field("signature", m.signature)};
  TV_TRY(read_record(v, "ReleaseManifest", fields));
  return m;
}

}  // namespace tv::json

namespace tv::updater {

Result<ReleaseManifest> parse_manifest(std::string_view body) {
  json::Json doc;
  try {
    doc = json::Json::parse(body);
  } catch (const json::Json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (auto tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
    return err("The release manifest is not JSON: " + std::string(what));
  }
  return json::read<ReleaseManifest>(doc);
}

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       const std::optional<std::string>& kind) {
  std::string base = std::string(os) + "-" + std::string(arch);
  std::vector<std::string> keys;
  // The kind-specific key goes first, so a "-deb" package wins over the plain one when both are
  // listed.
  if (kind) keys.push_back(base + "-" + *kind);
  keys.push_back(base);
  return keys;
}

Result<ReleasePackage> select_package(const ReleaseManifest& manifest,
                                      const std::vector<std::string>& keys) {
  // Once platforms is present, the top-level url and signature are ignored, even when no key
  // matches.
  if (manifest.platforms) {
    for (const auto& key : keys) {
      auto it = manifest.platforms->find(key);
      if (it != manifest.platforms->end()) return it->second;
    }
    std::string tried;
    // Joins the keys with ", ", giving for example "linux-x86_64-deb, linux-x86_64" in the
    // message.
    for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
    return err("The release has no package for this platform (" + tried + ").");
  }
  if (!manifest.url) return err("The release manifest has no `url` for the package.");
  if (!manifest.signature) return err("The release manifest has no `signature` for the package.");
  return ReleasePackage{*manifest.url, *manifest.signature};
}

}  // namespace tv::updater
