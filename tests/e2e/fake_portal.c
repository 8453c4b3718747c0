/* A desktop settings portal for tests: answers org.freedesktop.appearance
 * color-scheme with the value given on the command line, and changes it
 * (emitting SettingChanged) when its test method Set is called.
 *   fake_portal VALUE   (prints "ready" once it owns the name) */

#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

/* Current colour-scheme value, returned by ReadOne and replaced by Set. */
static guint32 scheme;
/* Session bus connection, kept so the call handler can emit the change signal. */
static GDBusConnection *bus;

/* Both interfaces are registered on the same object path. ReadOne takes a namespace and a key and
   returns a variant. Set takes an unsigned value. */
static const char introspection[] =
    "<node>"
    " <interface name='org.freedesktop.portal.Settings'>"
    "  <method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='v' direction='out'/></method>"
    "  <signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    " </interface>"
    " <interface name='com.kestrowe.tessavane.TestPortal'>"
    "  <method name='Set'><arg type='u' direction='in'/></method>"
    " </interface>"
    "</node>";

/* One handler serves both interfaces, so any method other than ReadOne is handled as Set. */
static void on_call(GDBusConnection *c, const gchar *sender, const gchar *path,
                    const gchar *iface, const gchar *method, GVariant *params,
                    GDBusMethodInvocation *inv, gpointer data) {
  (void)c, (void)sender, (void)path, (void)iface, (void)data;
  if (g_strcmp0(method, "ReadOne") == 0) {
    const gchar *ns, *key;
    /* The "&s" format borrows the strings from params instead of copying them. */
    g_variant_get(params, "(&s&s)", &ns, &key);
    /* Only the colour-scheme key is known; every other pair gets a NotFound D-Bus error. */
    if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0)
      g_dbus_method_invocation_return_value(
          inv, g_variant_new("(v)", g_variant_new_uint32(scheme)));
    else
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.portal.Error.NotFound",
                                                 "no such setting");
    return;
  }
  /* The value is stored before the signal, so a ReadOne that follows returns the new value. */
  g_variant_get(params, "(u)", &scheme);
  /* A NULL destination broadcasts SettingChanged to every listener, and it is sent ahead of the
     method reply. */
  g_dbus_connection_emit_signal(bus, NULL, "/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.Settings", "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance",
                                              "color-scheme", g_variant_new_uint32(scheme)),
                                NULL);
  g_dbus_method_invocation_return_value(inv, NULL);
}

/* Only method calls are handled; the get-property and set-property slots are NULL. */
static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

static void on_name(GDBusConnection *c, const gchar *name, gpointer data) {
  (void)c, (void)name, (void)data;
  /* This is printed once the bus name is owned. The flush matters because stdout is block-buffered
     when it is a pipe, and the test waits for this line. */
  printf("ready\n");
  fflush(stdout);
}

int main(int argc, char **argv) {
  /* With no argument the scheme starts at 0, and strtoul also yields 0 for text with no leading
     digits. */
  scheme = argc > 1 ? (guint32)strtoul(argv[1], NULL, 10) : 0;
  GError *error = NULL;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) {
    fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(introspection, NULL);
  /* The loop walks the interfaces from the XML until the NULL entry that ends the array. */
  for (int i = 0; info->interfaces[i]; ++i)
    g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                      info->interfaces[i], &vtable, NULL, NULL, NULL);
  /* on_name runs once the portal's well-known name is acquired. */
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                               G_BUS_NAME_OWNER_FLAGS_NONE, on_name, NULL, NULL, NULL);
  /* The loop never quits, so the process runs until it is killed. */
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
