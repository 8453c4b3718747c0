#pragma once
// Where the source tree is, for tests that read fixtures or start the fake
// switch: TV_SOURCE_DIR when set (CTest sets it), else the tree the test was
// built from, so that a test binary also runs by itself.

#include <cstdlib>
#include <string>

#ifndef TV_TEST_SOURCE_DIR
#define TV_TEST_SOURCE_DIR "."
#endif

namespace tv::testing {

inline std::string source_dir() {
  const char* d = std::getenv("TV_SOURCE_DIR");
  return d && *d ? std::string(d) : std::string(TV_TEST_SOURCE_DIR);
}

}  // namespace tv::testing
