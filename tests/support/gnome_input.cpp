// gnome_input: real pointer input for a headless mutter, through its
// remote-desktop interface on the session bus. It opens a session, says
// "ready", and moves the pointer a little for each line it reads,
// answering "moved" once mutter took the move. The session lives as long
// as this program's connection, so it stays running between moves.
#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr char kName[] = "org.gnome.Mutter.RemoteDesktop";

GVariant* Call(GDBusConnection* bus, const char* path, const char* interface,
               const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kName, path, interface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "gnome_input: %s: %s\n", method, error->message);
    g_error_free(error);
  }
  return reply;
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "gnome_input: %s\n", error->message);
    return 1;
  }
  GVariant* created = Call(bus, "/org/gnome/Mutter/RemoteDesktop", kName,
                           "CreateSession", nullptr);
  if (!created) return 1;
  const char* path = nullptr;
  g_variant_get(created, "(&o)", &path);
  const char* session = "org.gnome.Mutter.RemoteDesktop.Session";
  GVariant* started = Call(bus, path, session, "Start", nullptr);
  if (!started) return 1;
  g_variant_unref(started);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[64];
  double step = 10;
  while (std::fgets(line, sizeof line, stdin)) {
    step = -step;
    GVariant* moved = Call(bus, path, session, "NotifyPointerMotionRelative",
                           g_variant_new("(dd)", step, step));
    if (!moved) return 1;
    g_variant_unref(moved);
    std::printf("moved\n");
    std::fflush(stdout);
  }
  g_variant_unref(created);
  g_object_unref(bus);
  return 0;
}
