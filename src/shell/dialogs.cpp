/*
 * Reads the page's dialog options from JSON and supplies a dialog provider that answers each
 * dialog from the next line of a text file instead of asking a user. The option readers fill in
 * defaults for absent optional fields. The provider logs each request's kind and options to an
 * optional log, then consumes one script line, so dialogs must come in the script's order.
 */
#include "shell/dialogs.hpp"

#include <fstream>
#include <mutex>

namespace tv::json {
Result<shell::DialogFilter> Reader<shell::DialogFilter>::read(const Json& v) {
  shell::DialogFilter f;
  // Both name and extensions are required; a filter lacking either fails the whole read.
  const Field fields[] = {field("name", f.name, Presence::required),
                          field("extensions", f.extensions, Presence::required)};
  TV_TRY(read_record(v, "DialogFilter", fields));
  return f;
}
}  // namespace tv::json

namespace tv::shell {

Result<OpenOptions> read_open_options(const json::Json& args) {
  OpenOptions o;
  std::optional<std::vector<DialogFilter>> filters;
  std::optional<bool> multiple, directory;
  const json::Field fields[] = {
      json::field("defaultPath", o.default_path), json::field("directory", directory),
      json::field("filters", filters),            json::field("multiple", multiple),
      json::field("title", o.title)};
  TV_TRY(json::read_record(args, "OpenDialogOptions", fields));
  // Absent optional fields fall back here: no filters, a single selection, and files rather than
  // directories.
  o.filters = filters.value_or(std::vector<DialogFilter>{});
  o.multiple = multiple.value_or(false);
  o.directory = directory.value_or(false);
  return o;
}

Result<SaveOptions> read_save_options(const json::Json& args) {
  SaveOptions o;
  std::optional<std::vector<DialogFilter>> filters;
  const json::Field fields[] = {json::field("defaultPath", o.default_path),
                                json::field("filters", filters), json::field("title", o.title)};
  TV_TRY(json::read_record(args, "SaveDialogOptions", fields));
  o.filters = filters.value_or(std::vector<DialogFilter>{});
  return o;
}

Result<AskOptions> read_ask_options(const json::Json& args) {
  AskOptions o;
  const json::Field fields[] = {json::field("message", o.message, json::Presence::required),
                                json::field("title", o.title)};
  TV_TRY(json::read_record(args, "AskOptions", fields));
  return o;
}

namespace {

class ScriptedDialogs : public DialogProvider {
 public:
  ScriptedDialogs(std::string script, std::string log) : log_(std::move(log)) {
    // A script that cannot be opened reads as empty, so every dialog then gets the end-of-script
    // line. A trailing CR is dropped so CRLF files work, and blank lines are skipped rather than
    // taken as answers.
    std::ifstream in(script);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines_.push_back(line);
    }
  }

  void open(const OpenOptions& o, DialogDone done) override {
    json::OJson opts = {{"multiple", o.multiple}, {"directory", o.directory}};
    answer("open", filters_json(o.filters, opts, o.default_path), "open ", std::move(done));
  }
  void save(const SaveOptions& o, DialogDone done) override {
    answer("save", filters_json(o.filters, json::OJson::object(), o.default_path), "save ",
           std::move(done));
  }
  void ask(const AskOptions& o, DialogDone done) override {
    record("ask", {{"message", o.message}});
    auto line = next();
    // Only the exact lines yes and no answer. Any other line, including the end-of-script marker,
    // becomes an error that names it.
    if (line == "yes" || line == "no")
      done(json::OJson(line == "yes"));
    else
      done(err("The dialog script has no yes/no answer here (" + line + ")."));
  }
  void password(const PasswordOptions& o, PasswordDone done) override {
    record("password", {{"message", o.message}});
    std::string_view line = next();
    constexpr std::string_view kPrefix = "password ";
    // A line "password abc" resolves with true and "abc"; any other line, end of script included,
    // reports no password.
    if (line.starts_with(kPrefix)) return done(true, line.substr(kPrefix.size()));
    done(false, {});
  }

 private:
  static json::OJson filters_json(const std::vector<DialogFilter>& filters, json::OJson base,
                                  const std::optional<std::string>& default_path) {
    json::OJson list = json::OJson::array();
    for (const auto& f : filters) list.push_back({{"name", f.name}, {"extensions", f.extensions}});
    base["filters"] = list;
    // An absent default path is written as JSON null, so the logged options always contain the
    // key.
    base["defaultPath"] = default_path ? json::OJson(*default_path) : json::OJson();
    return base;
  }

  void answer(const char* kind, const json::OJson& options, std::string_view prefix,
              DialogDone done) {
    record(kind, options);
    auto line = next();
    // A line cancel resolves with null. For an open dialog, the line "open a.txt" resolves with
    // "a.txt"; anything else is an error.
    if (line == "cancel") return done(json::OJson());
    if (line.starts_with(prefix)) return done(json::OJson(line.substr(prefix.size())));
    done(err(std::string("The dialog script has no ") + kind + " answer here (" + line + ")."));
  }

  void record(const char* kind, const json::OJson& options) {
    // An empty log path turns logging off. Otherwise each request is appended as one line: the
    // kind, then the options JSON.
    if (log_.empty()) return;
    std::ofstream out(log_, std::ios::app);
    out << kind << ' ' << json::dump(options) << '\n';
  }

  const std::string& next() {
    static const std::string kEnd = "<end of script>";
    // Past the last line the marker is returned without advancing, so every later dialog sees it
    // too.
    if (pos_ >= lines_.size()) return kEnd;
    return lines_[pos_++];
  }

  std::string log_;
  std::vector<std::string> lines_;
  std::size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<DialogProvider> scripted_dialogs(std::string script, std::string log) {
  return std::make_unique<ScriptedDialogs>(std::move(script), std::move(log));
}

}  // namespace tv::shell
