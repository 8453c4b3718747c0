/*
 * Provides three plugins that the shell picks by operation prefix. opener opens URLs and shows
 * files in their folder, dialog forwards to the host's dialog provider, and updater refuses every
 * operation. Each handler answers the page through the call's reply. When the host's opener_log is
 * set, opener appends what it would open to that file instead.
 */
#include <fstream>

#include "shell/host.hpp"
#include "shell/shell.hpp"

namespace tv::shell {

namespace {

// A missing key and a value that is not text give different messages; both name the operation and
// the key.
Result<std::string> text_arg(const json::Json& args, const char* key, std::string_view op) {
  if (!args.is_object() || !args.contains(key))
    return err(std::string(op) + " needs the text key " + key + ".");
  auto v = json::read_string(args.at(key));
  if (!v) return err(std::string(op) + ": " + key + ": " + v.error());
  return v;
}

Result<void> launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = "Could not open " + uri + ": " + (error ? error->message : "unknown error");
  g_clear_error(&error);
  return err(message);
}

Result<void> open_url(Host& host, const std::string& url) {
  if (!host.opener_log.empty()) {
    // Each URL is appended on its own line and nothing is opened.
    std::ofstream(host.opener_log, std::ios::app) << url << '\n';
    return {};
  }
  return launch_uri(url);
}

// The file manager's own "show in folder"; where there is none, the folder.
Result<void> reveal(Host& host, const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string file_uri = uri;
  GFile* parent = g_file_get_parent(file);
  std::string folder_uri;
  // The root has no parent, so folder_uri stays empty and only the file manager call can show it.
  if (parent) {
    gchar* p = g_file_get_uri(parent);
    folder_uri = p;
    g_free(p);
    g_object_unref(parent);
  }
  g_free(uri);
  g_object_unref(file);
  // Logged as "reveal " followed by the file URI, so a log reader can tell it from an opened URL.
  if (!host.opener_log.empty()) return open_url(host, "reveal " + file_uri);

  GError* error = nullptr;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
    const gchar* uris[] = {file_uri.c_str(), nullptr};
    // ShowItems takes an array of URIs and an empty startup id, and the call waits at most 3000
    // ms.
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    g_object_unref(bus);
    if (r) {
      g_variant_unref(r);
      return {};
    }
  }
  // Reached when there is no bus or the call failed; any error is dropped and the folder is opened
  // instead.
  g_clear_error(&error);
  if (folder_uri.empty()) return err("Could not show " + path + " in its folder.");
  return launch_uri(folder_uri);
}

void answer_void(lib::Reply& reply, Result<void> r) {
  if (r)
    reply.resolve(nullptr);
  else
    reply.reject(r.error());
}

}  // namespace

Plugin opener_plugin() {
  return {"opener", [](PluginCall call, Host& host) {
            if (call.op == "opener|open_url") {
              auto url = text_arg(call.args, "url", call.op);
              if (!url) return call.reply.reject(url.error());
              return answer_void(call.reply, open_url(host, *url));
            }
            if (call.op == "opener|reveal_item_in_dir") {
              auto path = text_arg(call.args, "path", call.op);
              if (!path) return call.reply.reject(path.error());
              return answer_void(call.reply, reveal(host, *path));
            }
            call.reply.reject("Unknown shell operation " + call.op + ".");
          }};
}

Plugin dialog_plugin() {
  return {"dialog", [](PluginCall call, Host& host) {
            // Shared so that the reply outlives this call: done may run later, when the dialog
            // answers.
            auto reply = std::make_shared<lib::Reply>(std::move(call.reply));
            DialogDone done = [reply](Result<json::OJson> r) { reply->answer(std::move(r)); };
            if (call.op == "dialog|open") {
              auto o = read_open_options(call.args);
              // Options that cannot be read are refused before any dialog opens.
              if (!o) return reply->reject(o.error());
              return host.dialogs->open(*o, std::move(done));
            }
            if (call.op == "dialog|save") {
              auto o = read_save_options(call.args);
              if (!o) return reply->reject(o.error());
              return host.dialogs->save(*o, std::move(done));
            }
            if (call.op == "dialog|ask") {
              auto o = read_ask_options(call.args);
              if (!o) return reply->reject(o.error());
              return host.dialogs->ask(*o, std::move(done));
            }
            // Message boxes and the other question never pass the window's
            // permission check; should they ever, they are still not offered.
            reply->reject(call.op + " is not offered by this application.");
          }};
}

Plugin updater_plugin() {
  // The Host is unused, since every updater operation is refused.
  return {"updater", [](PluginCall call, Host&) {
            call.reply.reject(call.op +
                              " is not offered to the page; updates go through the application's "
                              "update commands.");
          }};
}

}  // namespace tv::shell
