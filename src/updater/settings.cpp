#include "updater/settings.hpp"

#include <cstdlib>
#include <cstring>

#ifndef TV_UPDATE_ENDPOINT
#error "TV_UPDATE_ENDPOINT is set by the build"
#endif

namespace tv::updater {

namespace {

// The packaging step finds this marker in the executable and writes the
// package kind into the bytes after it (see packaging/mark_package_kind.py).
// Volatile, so that the bytes are read from the file's image at run time and
// never folded into the code.
constexpr std::size_t kMarkerSize = 23;
volatile const char kind_mark[kMarkerSize + 24] = "TESSAVANE-PACKAGE-KIND";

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
  for (std::size_t i = kMarkerSize; i < sizeof kind_mark && kind_mark[i] != '\0'; ++i)
    kind += kind_mark[i];
  for (char c : kind)
    if (c < 'a' || c > 'z') return std::nullopt;
  if (kind.empty()) return std::nullopt;
  return kind;
}

}  // namespace tv::updater
