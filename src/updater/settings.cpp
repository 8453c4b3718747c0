#include "updater/settings.hpp"

#include <cstdlib>
#include <cstring>

#ifndef TV_UPDATE_ENDPOINT
#error "TV_UPDATE_ENDPOINT is set by the build"
#endif

// The packaging step finds this marker in the executable and writes the
// package kind into the bytes after it (see packaging/mark_package_kind.py).
// Volatile, so that the bytes are read from the file's image at run time and
// never folded into the code. The executable links it in by name.
extern "C" volatile const char tv_package_kind_mark[47];
volatile const char tv_package_kind_mark[47] = "TESSAVANE-PACKAGE-KIND";

namespace tv::updater {

namespace {

constexpr std::size_t kMarkerSize = 23;

#ifdef TV_TEST_BUILD
std::string from_env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}
#endif

}  // namespace

UpdaterSettings build_settings() {
#ifdef TV_TEST_BUILD
  return {from_env("TV_TEST_UPDATE_ENDPOINT", TV_UPDATE_ENDPOINT),
          from_env("TV_TEST_UPDATE_PUBLIC_KEY", TV_UPDATE_PUBLIC_KEY),
          from_env("TV_TEST_UPDATE_CA_FILE", "")};
#else
  return {TV_UPDATE_ENDPOINT, TV_UPDATE_PUBLIC_KEY, ""};
#endif
}

std::string app_version() { return TV_APP_VERSION; }

std::optional<std::string> package_kind() {
  std::string kind;
  for (std::size_t i = kMarkerSize; i < sizeof tv_package_kind_mark && tv_package_kind_mark[i] != '\0'; ++i)
    kind += tv_package_kind_mark[i];
  for (char c : kind)
    if (c < 'a' || c > 'z') return std::nullopt;
  if (kind.empty()) return std::nullopt;
  return kind;
}

}  // namespace tv::updater
