// display_manager: stands in for GDM on a test bed's private system bus.
// gnome-shell builds its lock screen only when a display manager answers
// org.gnome.DisplayManager.Manager's Version, and registers its session
// with RegisterSession; both are answered here and nothing else. It says
// "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr char kInterface[] =
    "<node><interface name='org.gnome.DisplayManager.Manager'>"
    "<method name='RegisterSession'>"
    "<arg type='a{sv}' name='details' direction='in'/></method>"
    "<property name='Version' type='s' access='read'/>"
    "</interface></node>";

void MethodCall(GDBusConnection*, const char*, const char*, const char*,
                const char*, GVariant*, GDBusMethodInvocation* invocation,
                gpointer) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* GetProperty(GDBusConnection*, const char*, const char*, const char*,
                      const char*, GError**, gpointer) {
  return g_variant_new_string("43.0");
}

const GDBusInterfaceVTable kVtable = {MethodCall, GetProperty, nullptr, {}};

void Acquired(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void Lost(GDBusConnection*, const char* name, gpointer loop) {
  std::fprintf(stderr, "display_manager: cannot own %s\n", name);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

void BusAcquired(GDBusConnection* bus, const char*, gpointer) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  g_dbus_connection_register_object(bus, "/org/gnome/DisplayManager/Manager",
                                    node->interfaces[0], &kVtable, nullptr,
                                    nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SYSTEM, "org.gnome.DisplayManager",
                 G_BUS_NAME_OWNER_FLAGS_NONE, BusAcquired, Acquired, Lost, loop,
                 nullptr);
  g_main_loop_run(loop);
  return 1;
}
