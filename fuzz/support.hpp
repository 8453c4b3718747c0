#pragma once
// Small helpers shared by the fuzz targets: a check that stops the run with
// a message in every build, and a byte-driven way to cut an input into
// chunks so that one input means the same thing on every run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                         \
  do {                                                                           \
    if (!(cond)) {                                                               \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

namespace tv::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Reads the leading bytes of an input as choices; an exhausted input gives 0.
class Choices {
 public:
  explicit Choices(std::string_view in) : in_(in) {}
  std::uint8_t byte() {
    if (in_.empty()) return 0;
    auto b = static_cast<std::uint8_t>(in_.front());
    in_.remove_prefix(1);
    return b;
  }
  // Up to the next `sep`, which is consumed; everything left without one.
  std::string_view field(char sep) {
    auto at = in_.find(sep);
    std::string_view out = in_.substr(0, at);
    in_.remove_prefix(at == std::string_view::npos ? in_.size() : at + 1);
    return out;
  }
  std::string_view rest() const { return in_; }

 private:
  std::string_view in_;
};

// Chunk lengths from a seed: a fixed size, or a pseudo-random mix of sizes
// from 1 to 16 bytes.
inline std::vector<std::string_view> chunks(std::string_view text, std::uint8_t seed) {
  std::vector<std::string_view> out;
  std::uint32_t state = 0x9e3779b9u ^ seed;
  std::size_t fixed = seed & 0x80 ? 0 : (seed & 0x3f) + 1;
  while (!text.empty()) {
    std::size_t n = fixed;
    if (!n) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      n = 1 + state % 16;
    }
    n = std::min(n, text.size());
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace tv::fuzz
