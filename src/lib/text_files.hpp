#pragma once
// The page's only access to files: whole-file text writes and reads at paths
// the user picked in a native dialog.

#include <string>

#include "json/result.hpp"

namespace tv::lib {

// "{description} (os error {n})", the form every OS error is shown in.
std::string os_error_text(int error_number);

Result<void> save_text_file(const std::string& path, const std::string& contents);
Result<std::string> read_text_file(const std::string& path);

}  // namespace tv::lib
