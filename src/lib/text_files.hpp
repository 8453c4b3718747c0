#pragma once
// The page's only access to files: whole-file text writes and reads at paths
// the user picked in a native dialog.

#include <cstdint>
#include <string>

#include "json/result.hpp"

namespace tv::lib {

// Only regular files are read or written. A larger one is refused: the read
// blocks the window while it lasts. A file another program holds a lease on is
// waited for a few seconds, then refused. A save replaces the file whole, so
// that one that fails leaves the file as it was, except where the folder
// allows no second file or no rename: there it is written in place.
inline constexpr std::uint64_t max_text_file_bytes = 64ull << 20;

Result<void> save_text_file(const std::string& path, const std::string& contents);
Result<std::string> read_text_file(const std::string& path);

}  // namespace tv::lib
