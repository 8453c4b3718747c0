#pragma once
// The build-time settings with which start-up brings up the desktop shell:
// identity, the one window, its permissions, the self-update settings, the
// icons and the table of embedded assets.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"
#include "updater/settings.hpp"

namespace tv::context {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
};

struct WindowConfig {
  std::string label;
  std::string page;  // a path of the embedded assets, without the leading "/"
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct Icons {
  std::vector<std::string> bundle;  // packaging icon files, in order
  std::span<const unsigned char> window_icon;  // RGBA rows
  int window_icon_size = 0;
};

// One permission granted to a window; `allow` is its scope (URL patterns
// where the permission has one).
struct Grant {
  std::string permission;
  std::vector<std::string> allow;
};

struct WindowPermissions {
  std::string window;
  std::vector<Grant> grants;
};

// One file of the page, stored Brotli-compressed.
struct Asset {
  std::string_view path;
  const unsigned char* stored;
  std::size_t stored_size;
  std::size_t size;  // after decompression
};

struct EmbeddedAssets {
  std::span<const Asset> files;

  // The entry with exactly this path, or null.
  const Asset* find(std::string_view path) const;
};

// The file's bytes, decompressed.
Result<std::string> decompress(const Asset& asset);

struct AppContext {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::optional<std::string> content_security_policy;
  Icons icons;
  updater::UpdaterSettings updater;
  WindowPermissions permissions;
  EmbeddedAssets assets;
};

// Fails only when the build's embedded tables are unusable.
Result<AppContext> build_app_context();

// The build's asset table and window icon (generated at build time).
EmbeddedAssets embedded_assets();
std::span<const unsigned char> window_icon_rgba();

}  // namespace tv::context
