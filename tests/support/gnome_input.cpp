// gnome_input: real input for a headless mutter or gnome-shell, through
// mutter's remote-desktop interface on the session bus. It opens a session,
// says "ready", and then does what each line it reads asks:
//
//   (empty line)        moves the pointer a little and answers "moved"
//   N move DX DY        moves the pointer by (DX, DY)       answers "N ok"
//   N key CODE...       presses the keys (evdev codes) in order and lets
//                       them go in the reverse order      answers "N ok"
//   N click             presses and lets go the left button answers "N ok"
//
// A failed call answers "N failed" with mutter's reason on stderr. The
// session lives as long as this program's connection, so it stays running
// between commands.
#include <gio/gio.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kName[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kSession[] = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr unsigned kLeftButton = 0x110;  // BTN_LEFT

GDBusConnection* bus = nullptr;
const char* path = nullptr;

bool Call(const char* method, GVariant* parameters,
          GVariant** result = nullptr) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kName, path ? path : "/org/gnome/Mutter/RemoteDesktop",
      path ? kSession : kName, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "gnome_input: %s: %s\n", method, error->message);
    g_error_free(error);
    return false;
  }
  if (result) {
    *result = reply;
  } else {
    g_variant_unref(reply);
  }
  return true;
}

bool Do(std::istringstream& words) {
  std::string verb;
  words >> verb;
  if (verb == "move") {
    double dx = 0, dy = 0;
    words >> dx >> dy;
    return Call("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy));
  }
  if (verb == "key") {
    std::vector<unsigned> codes;
    for (unsigned code = 0; words >> code;) codes.push_back(code);
    for (unsigned code : codes) {
      if (!Call("NotifyKeyboardKeycode", g_variant_new("(ub)", code, TRUE))) {
        return false;
      }
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
      if (!Call("NotifyKeyboardKeycode", g_variant_new("(ub)", *code, FALSE))) {
        return false;
      }
    }
    return true;
  }
  if (verb == "click") {
    return Call("NotifyPointerButton",
                g_variant_new("(ib)", kLeftButton, TRUE)) &&
           Call("NotifyPointerButton",
                g_variant_new("(ib)", kLeftButton, FALSE));
  }
  std::fprintf(stderr, "gnome_input: no such command: %s\n", verb.c_str());
  return false;
}

}  // namespace

int main() {
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "gnome_input: %s\n", error->message);
    return 1;
  }
  GVariant* created = nullptr;
  if (!Call("CreateSession", nullptr, &created)) return 1;
  g_variant_get(created, "(&o)", &path);
  if (!Call("Start", nullptr)) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  char line[256];
  double step = 10;
  while (std::fgets(line, sizeof line, stdin)) {
    if (line[0] == '\n') {
      step = -step;
      if (!Call("NotifyPointerMotionRelative",
                g_variant_new("(dd)", step, step))) {
        return 1;
      }
      std::printf("moved\n");
    } else {
      std::istringstream words(line);
      std::string serial;
      words >> serial;
      std::printf("%s %s\n", serial.c_str(), Do(words) ? "ok" : "failed");
    }
    std::fflush(stdout);
  }
  g_variant_unref(created);
  g_object_unref(bus);
  return 0;
}
