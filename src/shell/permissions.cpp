/*
 * Maps each shell operation to the permission it needs through a fixed table, then checks a
 * window's grants against it. check_permission looks up the permission and then the window's grant
 * for it. For opener|open_url it also requires the url argument to match one of the grant's allow
 * patterns through glob_match.
 */
#include "shell/permissions.hpp"

#include <string>

namespace tv::shell {

namespace {

struct OpRow {
  std::string_view op;
  std::string_view permission;
};

// Lookups scan this table in order; an operation missing here is unknown, and check_permission
// refuses it.
constexpr OpRow kOps[] = {
    {"app|name", "core:default"},
    {"app|version", "core:default"},
    {"app|identifier", "core:default"},
    {"app|shell_version", "core:default"},
    {"event|listen", "core:default"},
    {"event|unlisten", "core:default"},
    {"event|emit", "core:default"},
    {"opener|open_url", "opener:allow-open-url"},
    {"opener|reveal_item_in_dir", "opener:allow-reveal-item-in-dir"},
    {"dialog|open", "dialog:allow-open"},
    {"dialog|save", "dialog:allow-save"},
    {"dialog|ask", "dialog:allow-ask"},
    {"dialog|confirm", "dialog:allow-confirm"},
    {"dialog|message", "dialog:allow-message"},
    {"updater|check", "updater:allow-check"},
    {"updater|download", "updater:allow-download"},
    {"updater|install", "updater:allow-install"},
    {"updater|download_and_install", "updater:allow-download-and-install"},
};

}  // namespace

std::string_view required_permission(std::string_view op) {
  for (const auto& row : kOps)
    if (row.op == op) return row.permission;
  return {};
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: linear in practice and no
  // recursion on hostile input.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<void> check_permission(const context::WindowPermissions& permissions, std::string_view op,
                              const json::Json& args) {
  const std::string_view needed = required_permission(op);
  if (needed.empty()) return err("Unknown shell operation " + std::string(op) + ".");
  const context::Grant* grant = nullptr;
  for (const auto& g : permissions.grants)
    if (g.permission == needed) grant = &g;
  if (!grant)
    return err(std::string(op) + " is not allowed in window \"" + permissions.window + "\".");
  if (op == "opener|open_url") {
    Result<std::string> url = err("opener|open_url needs the text key url.");
    if (args.is_object() && args.contains("url")) url = json::read_string(args.at("url"));
    if (!url) return err("opener|open_url needs the text key url.");
    const std::string& text = *url;
    // An empty allow list lets no URL through.
    for (const auto& pattern : grant->allow)
      if (glob_match(pattern, text)) return {};
    return err("Opening " + text + " is not allowed in window \"" + permissions.window + "\".");
  }
  // Other operations need only the grant; their arguments are read later by the code that carries
  // them out.
  return {};
}

}  // namespace tv::shell
