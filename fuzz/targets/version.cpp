// Release versions: reading, and an ordering that is a total order on what
// reads (three versions, one per line).

#include "support.hpp"
#include "updater/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tv;
  fuzz::Choices in(fuzz::as_text(data, size));
  std::vector<updater::Version> vs;
  for (int i = 0; i < 3; ++i) {
    auto v = updater::parse_version(in.field('\n'));
    if (v) vs.push_back(*v);
  }
  for (const auto& a : vs) {
    FUZZ_CHECK(updater::compare(a, a) == 0);
    for (const auto& b : vs) {
      auto ab = updater::compare(a, b), ba = updater::compare(b, a);
      FUZZ_CHECK((ab < 0) == (ba > 0));
      FUZZ_CHECK((ab == 0) == (ba == 0));
      for (const auto& c : vs)
        if (ab <= 0 && updater::compare(b, c) <= 0) FUZZ_CHECK(updater::compare(a, c) <= 0);
    }
  }
  return 0;
}
