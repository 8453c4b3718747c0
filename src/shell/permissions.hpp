#pragma once
// Which shell operations the page of a window may call: the permission set
// is data (the application context), the check is one pure function.

#include <string_view>

#include "context/app_context.hpp"
#include "json/reader.hpp"

namespace tv::shell {

// The permission an operation needs, or an empty view for an operation the
// shell does not know.
std::string_view required_permission(std::string_view op);

// "*" stands for any run of characters, everything else for itself.
bool glob_match(std::string_view pattern, std::string_view text);

Result<void> check_permission(const context::WindowPermissions& permissions, std::string_view op,
                              const json::Json& args);

}  // namespace tv::shell
