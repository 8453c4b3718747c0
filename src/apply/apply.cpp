/*
 * Writes a desired configuration to a switch over its CLI port. apply_config refuses dialects that
 * can't be written and renders the lines. apply_lines then reads the running configuration and
 * stores it as a backup file in the data folder's backups directory before anything is sent, so a
 * failed backup sends nothing. It enters configuration mode and sends each non-comment line,
 * stopping at the first rejected line unless that line is an optional setting. Then it leaves
 * configuration mode and can save. Port failures come back as errors; rejections by the switch are
 * recorded in the ApplyResult.
 */
#include "apply/apply.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "config/render.hpp"
#include "drivers/command_set.hpp"
#include "drivers/text.hpp"
#include "json/utf8.hpp"

namespace tv::apply {

namespace {

// Plain ASCII ranges, so any byte above 0x7F is dropped; a two-byte letter loses both bytes.
bool ascii_kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Creates every missing folder of `dir` with owner-only access.
Result<void> make_private_dirs(const std::filesystem::path& dir) {
  // Walks the path one component at a time: for /a/b it tries /, /a and /a/b. An existing
  // directory is accepted with whatever mode it already has; only new folders get 0700.
  std::filesystem::path at;
  for (const auto& part : dir) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0) continue;
    int e = errno;
    if (e == EEXIST) {
      struct stat st {};
      if (::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      // A non-directory of that name is reported as ENOTDIR, not EEXIST.
      e = ENOTDIR;
    }
    return err("Could not create the backup folder: " + os_error_text(e));
  }
  return {};
}

// Loops because write may take fewer bytes than asked. EINTR retries; any other failure returns
// false with errno still set for the caller.
bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A running configuration worth keeping: some text, and not a switch error.
bool looks_like_config(const std::string& output) {
  // Only the first non-blank line decides: a CLI error there means the switch answered with an
  // error. Output of blank lines only is not a configuration.
  for (std::string_view line : drivers::lines(output)) {
    if (utf8::trim(line).empty()) continue;
    return !drivers::find_cli_error(line).has_value();
  }
  return false;
}

}  // namespace

// An absent failed command or error is written as null, so every key is present in every result.
json::OJson to_json(const ApplyResult& r) {
  json::OJson out = json::OJson::object();
  out["backupPath"] = r.backup_path;
  out["sent"] = r.sent;
  out["total"] = r.total;
  out["failedCommand"] = r.failed_command ? json::OJson(*r.failed_command) : json::OJson(nullptr);
  out["error"] = r.error ? json::OJson(*r.error) : json::OJson(nullptr);
  out["saved"] = r.saved;
  out["skipped"] = r.skipped;
  return out;
}

// Example: "Switch 1#" gives "Switch1".
std::string sanitize_stem(std::string_view text) {
  std::string out;
  for (char c : text)
    if (ascii_kept(c)) out.push_back(c);
  return out;
}

// Example: stem "sw1" and stamp "T1" give "sw1_before-write_T1.txt".
std::string backup_file_name(std::string_view stem, std::string_view stamp) {
  return std::string(stem) + "_before-write_" + std::string(stamp) + ".txt";
}

std::string backup_save_error(const std::string& os_error) {
  return "Could not save the backup: " + os_error;
}

// Any number of leading "no " prefixes is stripped first, so "no no eee enable" still counts. The
// rest must match exactly, so an extra space makes a line required.
bool is_optional_setting(std::string_view line) {
  while (line.substr(0, 3) == "no ") line.remove_prefix(3);
  return line.starts_with("green-ethernet ") || line.starts_with("eee ") ||
         line == "ip ssh password-auth" || line == "ip igmp snooping querier";
}

namespace {

// Creates `path` (never an existing file) holding `contents`, synced; 0 or
// the errno. A partly written file is removed again.
int create_exclusive(const std::filesystem::path& path, const std::string& contents) {
  // O_EXCL makes open fail with EEXIST on an existing name, which write_backup uses to step to the
  // next number; mode 0600 keeps the file owner-only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  if (!write_all(fd, contents) || ::fsync(fd) != 0) {
    // errno is saved before close and unlink can overwrite it.
    int e = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return e;
  }
  ::close(fd);
  return 0;
}

// What link() answers on file systems without hard links (FAT, some
// network mounts, some FUSE file systems).
bool no_hard_links(int e) { return e == EPERM || e == EOPNOTSUPP || e == ENOSYS; }

}  // namespace

Result<std::filesystem::path> write_backup(const std::filesystem::path& folder,
                                           const std::string& name, const std::string& contents) {
  // The temporary name mixes the process id with a random number. If that name exists anyway, the
  // exclusive create fails and the backup fails with it.
  std::random_device rd;
  const auto tmp = folder / (".backup-" + std::to_string(::getpid()) + "-" +
                             std::to_string(rd()) + ".tmp");
  if (int e = create_exclusive(tmp, contents)) return err(backup_save_error(os_error_text(e)));

  // Whole under the temporary name first, so no final name ever holds half a
  // backup; link() then never replaces an existing file, unlike rename().
  // Without hard links the final name is created exclusively instead.
  bool linking = true;
  // Only numbered names use base: "a.txt" steps to "a-2.txt", "a-3.txt"; a name without ".txt"
  // gets "-n.txt" appended.
  const std::string base = name.ends_with(".txt") ? name.substr(0, name.size() - 4) : name;
  for (int n = 1;; ++n) {
    auto target = folder / (n == 1 ? name : base + "-" + std::to_string(n) + ".txt");
    int e = 0;
    if (linking) {
      // When link is unsupported, the temporary file is removed and this same n is retried below
      // with an exclusive create of the contents; later numbers never try link again.
      e = ::link(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
      if (no_hard_links(e)) {
        linking = false;
        ::unlink(tmp.c_str());
      }
    }
    if (!linking) e = create_exclusive(target, contents);
    if (e == 0) {
      // After a successful link both names point to the file; removing the temporary name leaves
      // only the final one.
      if (linking) ::unlink(tmp.c_str());
      return target;
    }
    // Only a taken name moves on to the next number, for up to 10000 tries. Any other error, or a
    // taken name at 10000, fails, and the temporary file is removed if it still exists.
    if (e != EEXIST || n >= 10000) {
      if (linking) ::unlink(tmp.c_str());
      return err(backup_save_error(os_error_text(e)));
    }
  }
}

Result<ApplyResult> apply_lines(drivers::CliPort& port, const std::vector<std::string>& lines,
                                bool save, std::string_view stamp,
                                const DataDirProvider& data_dir) {
  const auto& commands = drivers::dialect_commands(port.dialect());
  // The running configuration is read before anything is sent; output that does not look like one
  // stops the run with kNoRunningConfigMessage.
  auto running = port.run_command(commands.running_config, drivers::running_config_timeout, false);
  if (!running) return std::move(running).take_error();
  if (!looks_like_config(*running)) return err(std::string(kNoRunningConfigMessage));

  auto dir = data_dir();
  if (!dir) return std::move(dir).take_error();
  const auto folder = *dir / "backups";
  // The backup folder must exist, and the backup must be written, before configuration mode is
  // entered.
  TV_TRY(make_private_dirs(folder));
  auto name = backup_file_name(sanitize_stem(port.prompt()), sanitize_stem(stamp));
  auto path = write_backup(folder, name, *running);
  if (!path) return std::move(path).take_error();

  ApplyResult result;
  result.backup_path = path->string();
  // Pointers into `lines`, which outlives this call; total counts only these non-comment lines.
  std::vector<const std::string*> to_send;
  for (const auto& line : lines)
    if (!config::is_comment_line(line)) to_send.push_back(&line);
  result.total = to_send.size();

  // A rejected "configure terminal" is a result, not an error: the backup path is set and sent
  // stays 0.
  auto entered = port.run_command("configure terminal", kApplyLineTimeout, false);
  if (!entered) return std::move(entered).take_error();
  if (auto rejected = drivers::find_cli_error(*entered)) {
    result.failed_command = "configure terminal";
    result.error = *rejected;
    return result;
  }

  for (const std::string* line : to_send) {
    auto out = port.run_command(*line, kApplyLineTimeout, true);
    if (!out) return std::move(out).take_error();
    auto rejected = drivers::find_cli_error(*out);
    if (!rejected) {
      ++result.sent;
    } else if (is_optional_setting(*line)) {
      result.skipped.push_back(*line + ": " + *rejected);
      ++result.sent;
    } else {
      result.failed_command = *line;
      result.error = *rejected;
      // Leave configuration mode; whatever "end" answers changes nothing.
      (void)port.run_command("end", kApplyLineTimeout, false);
      return result;
    }
  }

  auto ended = port.run_command("end", kApplyLineTimeout, false);
  if (!ended) return std::move(ended).take_error();

  // The save runs only after every line went through. A rejected save leaves saved false and
  // records the save command as the failed one.
  if (save) {
    auto copied = port.run_command(kSaveCommand, kSaveTimeout, true);
    if (!copied) return std::move(copied).take_error();
    if (auto rejected = drivers::find_cli_error(*copied)) {
      result.failed_command = std::string(kSaveCommand);
      result.error = *rejected;
    } else {
      result.saved = true;
    }
  }
  return result;
}

Result<ApplyResult> apply_config(drivers::CliPort& port, const config::NetConfig& config,
                                 bool save, std::string_view stamp,
                                 const DataDirProvider& data_dir) {
  // Checked before rendering, so a read-only dialect never touches the port.
  if (!config::is_writable(port.dialect())) return err(std::string(config::kWriteUnsupportedMessage));
  auto rendered = config::render_lines(config, port.dialect());
  if (!rendered) return std::move(rendered).take_error();
  return apply_lines(port, rendered->lines, save, stamp, data_dir);
}

}  // namespace tv::apply
