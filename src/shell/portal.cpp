/*
 * Follows the desktop's colour-scheme setting through the settings portal on the session bus.
 * follow_color_scheme connects asynchronously, and only when a bus appears to be running. Once
 * connected, on_bus subscribes to SettingChanged and reads the current value with ReadOne, and
 * falls back to Read once. Every value passes through prefers_dark and then apply, which sets
 * GTK's dark-theme preference and leaves it as it is when the value is unknown.
 */
#include "shell/host.hpp"
#include "shell/portal.hpp"

namespace tv::shell {

std::optional<bool> prefers_dark(GVariant* value) {
  // Older portals wrap the value once more.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    // Each unwrap drops the reference on the outer variant, so ownership passes to the inner
    // value.
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (!value) return std::nullopt;
  std::optional<bool> out;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    guint32 scheme = g_variant_get_uint32(value);
    // Any other number or type gives no value (3, for example), and apply then leaves the theme
    // unchanged.
    if (scheme == 1) out = true;
    else if (scheme == 2 || scheme == 0) out = false;
  }
  g_variant_unref(value);
  return out;
}

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

void apply(std::optional<bool> dark) {
  if (!dark) return;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE,
               nullptr);
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* params, gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // &s borrows the strings from params, while v gives a new reference to the value; prefers_dark
  // takes that reference, or the else branch drops it.
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0)
    apply(prefers_dark(value));
  else if (value)
    g_variant_unref(value);
}

// legacy is null for the ReadOne reply and 1 for the Read fallback, so Read is tried at most once.
void on_read(GObject* source, GAsyncResult* res, gpointer legacy) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  if (!reply) {
    // A portal without ReadOne still has the older Read.
    bool unknown = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_clear_error(&error);
    if (unknown && !legacy)
      g_dbus_connection_call(G_DBUS_CONNECTION(source), kPortal, kPath, kSettings, "Read",
                             g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                             G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, on_read,
                             GINT_TO_POINTER(1));
    return;
  }
  GVariant* value = nullptr;
  // Both methods reply with (v); a value wrapped once more is unwrapped by prefers_dark.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  apply(prefers_dark(value));
}

void on_bus(GObject*, GAsyncResult* res, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(res, nullptr);
  if (!bus) return;  // no session bus: keep GTK's own default
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
  // Subscribing before the read means a change that lands between the two still arrives.
  g_dbus_connection_call(bus, kPortal, kPath, kSettings, "ReadOne",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, on_read,
                         nullptr);
  // The connection stays for the life of the process, for the signal.
}

}  // namespace

void follow_color_scheme() {
  // Only a running session bus: autolaunching one would leave a bus daemon
  // behind and slow the start for nothing.
  const gchar* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without an exported address, a socket named bus in the user runtime directory also counts as a
  // running bus.
  const gchar* runtime = g_get_user_runtime_dir();
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  bool running = (address && *address) || g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  // Returns at once; the connection arrives later in on_bus, on the main loop.
  if (running) g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

}  // namespace tv::shell
