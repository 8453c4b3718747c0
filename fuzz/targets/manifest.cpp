// The update endpoint's answer: the release manifest, the choice of this
// platform's package and the release version.

#include "support.hpp"
#include "updater/manifest.hpp"
#include "updater/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  auto m = updater::parse_manifest(fuzz::as_text(data, size));
  if (!m) {
    FUZZ_CHECK(!m.error().empty());
    return 0;
  }
  for (const auto& kind : {std::optional<std::string>("deb"), std::optional<std::string>()}) {
    auto keys = updater::platform_keys("linux", "x86_64", kind);
    auto pkg = updater::select_package(*m, keys);
    if (!pkg) FUZZ_CHECK(!pkg.error().empty());
  }
  if (auto v = updater::parse_version(m->version)) FUZZ_CHECK(updater::compare(*v, *v) == 0);
  return 0;
}
