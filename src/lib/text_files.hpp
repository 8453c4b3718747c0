#pragma once
// The page's only access to files: whole-file text writes and reads at paths
// the user picked in a native dialog.

#include <string>

#include "json/result.hpp"

namespace tv::lib {

Result<void> save_text_file(const std::string& path, const std::string& contents);
Result<std::string> read_text_file(const std::string& path);

}  // namespace tv::lib
