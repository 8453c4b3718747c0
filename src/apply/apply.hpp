#pragma once
// Writing a configuration document to the connected switch: a backup of the
// running configuration first, then the rendered lines one at a time, then
// optionally the save to the startup configuration.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/net_config.hpp"
#include "drivers/cli_port.hpp"
#include "json/reader.hpp"
#include "json/result.hpp"

namespace tv::apply {

struct ApplyResult {
  std::string backup_path;
  std::size_t sent = 0;
  std::size_t total = 0;
  std::optional<std::string> failed_command;
  std::optional<std::string> error;
  bool saved = false;
  std::vector<std::string> skipped;
};

json::OJson to_json(const ApplyResult& r);

// Where the application keeps its data; the backups folder goes inside it.
using DataDirProvider = std::function<Result<std::filesystem::path>()>;

inline constexpr std::chrono::milliseconds kApplyLineTimeout{60'000};
inline constexpr std::chrono::milliseconds kSaveTimeout{90'000};

inline constexpr std::string_view kSaveCommand = "copy running-config startup-config";
inline constexpr std::string_view kNoRunningConfigMessage =
    "The switch did not return its running configuration, so nothing was sent.";

// Only ASCII letters, digits and "-" survive, in order.
std::string sanitize_stem(std::string_view text);
std::string backup_file_name(std::string_view stem, std::string_view stamp);
std::string backup_save_error(const std::string& os_error);
// Lines whose rejection does not stop the run: green-ethernet and eee
// settings, password authentication for SSH and the global IGMP querier.
bool is_optional_setting(std::string_view line);

// Writes `contents` into `folder` under `name`, or under name-2, name-3, ...
// when a file of that name exists: a backup is never replaced. The file is
// written under a temporary name, flushed and then linked into place, so a
// crash never leaves half a backup under the real name. Returns the path.
Result<std::filesystem::path> write_backup(const std::filesystem::path& folder,
                                           const std::string& name, const std::string& contents);

// The whole apply over one switch port. `lines` is the rendering for the
// port's dialect; comment lines (starting with "!") are not sent.
Result<ApplyResult> apply_lines(drivers::CliPort& port, const std::vector<std::string>& lines,
                                bool save, std::string_view stamp,
                                const DataDirProvider& data_dir);

// Refuses a dialect that is not writable, renders the document for the
// port's dialect and applies the lines.
Result<ApplyResult> apply_config(drivers::CliPort& port, const config::NetConfig& config,
                                 bool save, std::string_view stamp,
                                 const DataDirProvider& data_dir);

}  // namespace tv::apply
