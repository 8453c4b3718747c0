#pragma once
// The native dialogs behind the "dialog" operations, through one provider
// interface: the GTK dialogs for the user, scripted answers for tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"

namespace tv::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> default_path;
};

struct SaveOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;  // a proposed name, or a path with one
};

struct AskOptions {
  std::string message;
  std::optional<std::string> title;
};

// The question for the user's login password; the text never leaves the
// shell except through the answer.
struct PasswordOptions {
  std::string message;
};

Result<OpenOptions> read_open_options(const json::Json& args);
Result<SaveOptions> read_save_options(const json::Json& args);
Result<AskOptions> read_ask_options(const json::Json& args);

// Every answer arrives once, on the main thread: open gives null, a path or
// (with multiple) a list of paths; save null or a path; ask true or false.
using DialogDone = std::function<void(Result<json::OJson>)>;

// The password's answer, once, on the main thread: whether it was given,
// and the text, valid only during the call (the dialog wipes it after).
using PasswordDone = std::function<void(bool given, std::string_view password)>;

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;
  virtual void open(const OpenOptions& options, DialogDone done) = 0;
  virtual void save(const SaveOptions& options, DialogDone done) = 0;
  virtual void ask(const AskOptions& options, DialogDone done) = 0;
  virtual void password(const PasswordOptions& options, PasswordDone done) = 0;
};

// Answers from a file, one line per dialog in order: "open PATH",
// "save PATH", "cancel", "yes", "no" or "password TEXT". Each question asked
// is appended to `log` (when not empty) as its kind and options, never with
// an answer.
std::unique_ptr<DialogProvider> scripted_dialogs(std::string script, std::string log);

}  // namespace tv::shell

namespace tv::json {
template <>
struct Reader<shell::DialogFilter> {
  static Result<shell::DialogFilter> read(const Json& v);
};
}  // namespace tv::json
