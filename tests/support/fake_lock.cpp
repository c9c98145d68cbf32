// fake_lock: a desktop's lock screen and GNOME's overview as the idle
// launcher sees them over D-Bus, for beds whose desktop has neither (a
// headless mutter, sway). With "gnome" it owns org.gnome.ScreenSaver and
// org.gnome.Shell (OverviewActive) on the session bus; with "logind" it owns
// org.freedesktop.login1 on the bus DBUS_SYSTEM_BUS_ADDRESS names, with one
// session; "locked" and "overview" after that say how it starts. It says
// "ready" once its names are owned, then reads lines:
// "lock" and "unlock" change the lock (and send its signals), "overview"
// and "no-overview" open and close the overview. It says "overview closed"
// when a client closes the overview through the property.
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Register() finds the interfaces by name, so the names here and in main() must agree. GDBus
// refuses calls and property accesses that the XML does not declare before they reach the
// callbacks, which is why those check so little.
constexpr char kGnomeXml[] =
    "<node>"
    " <interface name='org.gnome.ScreenSaver'>"
    "  <method name='GetActive'><arg type='b' direction='out'/></method>"
    "  <signal name='ActiveChanged'><arg type='b'/></signal>"
    " </interface>"
    " <interface name='org.gnome.Shell'>"
    "  <property name='OverviewActive' type='b' access='readwrite'/>"
    " </interface>"
    "</node>";

// Both methods answer with the same session whatever the argument, so every caller is taken to be
// in kSessionPath.
constexpr char kLogindXml[] =
    "<node>"
    " <interface name='org.freedesktop.login1.Manager'>"
    "  <method name='GetSession'><arg type='s' direction='in'/>"
    "   <arg type='o' direction='out'/></method>"
    "  <method name='GetSessionByPID'><arg type='u' direction='in'/>"
    "   <arg type='o' direction='out'/></method>"
    " </interface>"
    " <interface name='org.freedesktop.login1.Session'>"
    "  <property name='LockedHint' type='b' access='read'/>"
    "  <signal name='Lock'/>"
    "  <signal name='Unlock'/>"
    " </interface>"
    "</node>";

constexpr char kSessionPath[] = "/org/freedesktop/login1/session/c1";

// Lives in main()'s frame and reaches the callbacks as their user data. names_left counts the
// names asked for but not yet owned.
struct State {
  GDBusConnection* bus = nullptr;
  bool logind = false;
  bool locked = false;
  bool overview = false;
  int names_left = 0;
};

void Say(const char* line) {
  std::printf("%s\n", line);
  // Output into a pipe is held back in a buffer; without the flush, a test waiting for the line
  // would not see it.
  std::fflush(stdout);
}

// The null destination sends the signal to every client that subscribed. parameters may be null
// for a signal without arguments; a fresh GVariant is taken over by the call.
void Emit(State& state, const char* path, const char* interface,
          const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(state.bus, nullptr, path, interface, signal,
                                parameters, nullptr);
}

// GDBus does not announce changes of an object's properties by itself, so the standard signal is
// put together here.
void PropertyChanged(State& state, const char* path, const char* interface,
                     const char* property, bool value) {
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", property,
                        g_variant_new_boolean(value));
  // g_variant_new() ends and clears the builder, so nothing is left to free; the null pointer
  // stands for an empty list of invalidated properties.
  Emit(state, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(sa{sv}as)", interface, &changed, nullptr));
}

void SetLocked(State& state, bool locked) {
  // Stored before the signals go out, so a client that asks on receiving one gets the new value. A
  // repeated "lock" sends its signals again.
  state.locked = locked;
  if (state.logind) {
    Emit(state, kSessionPath, "org.freedesktop.login1.Session",
         locked ? "Lock" : "Unlock", nullptr);
    PropertyChanged(state, kSessionPath, "org.freedesktop.login1.Session",
                    "LockedHint", locked);
  } else {
    Emit(state, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
         "ActiveChanged", g_variant_new("(b)", locked));
  }
}

void SetOverview(State& state, bool open) {
  state.overview = open;
  PropertyChanged(state, "/org/gnome/Shell", "org.gnome.Shell",
                  "OverviewActive", open);
}

void Method(GDBusConnection*, const char*, const char*, const char*,
            const char* method, GVariant*, GDBusMethodInvocation* invocation,
            gpointer data) {
  auto& state = *static_cast<State*>(data);
  if (std::strcmp(method, "GetActive") == 0) {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(b)", state.locked));
  } else {
    // What remains besides GetActive is GetSession and GetSessionByPID, and both return an object
    // path.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(o)", kSessionPath));
  }
}

GVariant* GetProperty(GDBusConnection*, const char*, const char*,
                      const char* interface, const char*, GError**,
                      gpointer data) {
  auto& state = *static_cast<State*>(data);
  // Each interface with a property has just one, so its name settles the answer: OverviewActive
  // for org.gnome.Shell, LockedHint otherwise.
  return g_variant_new_boolean(std::strcmp(interface, "org.gnome.Shell") == 0
                                   ? state.overview
                                   : state.locked);
}

// Reached only for OverviewActive, the one writable property. Returning TRUE makes GDBus confirm
// the write to the client. The line is printed for any write of false, even when the overview was
// closed already.
gboolean SetProperty(GDBusConnection*, const char*, const char*, const char*,
                     const char*, GVariant* value, GError**, gpointer data) {
  auto& state = *static_cast<State*>(data);
  const bool open = g_variant_get_boolean(value);
  SetOverview(state, open);
  if (!open) Say("overview closed");
  return TRUE;
}

void Acquired(GDBusConnection*, const char*, gpointer data) {
  // In gnome mode the count goes from 2 over 1 to 0, so "ready" comes with the second name. The
  // callbacks run from the main loop, which starts after both Own() calls, so the count cannot
  // reach 0 too early.
  if (--static_cast<State*>(data)->names_left == 0) Say("ready");
}

// GLib calls this when a name cannot be had and also when it is lost later; either way the process
// ends at once with code 1.
void Lost(GDBusConnection*, const char* name, gpointer) {
  std::fprintf(stderr, "fake_lock: cannot own %s\n", name);
  _exit(1);
}

gboolean Command(int fd, GIOCondition, gpointer data) {
  auto& state = *static_cast<State*>(data);
  // Keeps an unfinished line between calls: "lo" followed by "ck\n" still gives "lock".
  static std::string pending;
  char buffer[256];
  const ssize_t got = read(fd, buffer, sizeof(buffer));
  // The end of input only stops the reading; the names stay owned and clients are still answered.
  if (got <= 0) return G_SOURCE_REMOVE;
  pending.append(buffer, static_cast<size_t>(got));
  for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (line == "lock") SetLocked(state, true);
    if (line == "unlock") SetLocked(state, false);
    if (line == "overview") SetOverview(state, true);
    if (line == "no-overview") SetOverview(state, false);
    // The signals must have left for the bus before "done" is printed, since a test may act on
    // that line at once. Unknown lines get their "done" too.
    g_dbus_connection_flush_sync(state.bus, nullptr, nullptr);
    Say(("done " + line).c_str());
  }
  return G_SOURCE_CONTINUE;
}

void Register(State& state, GDBusNodeInfo* node, const char* path,
              const char* interface) {
  static const GDBusInterfaceVTable vtable = {
      Method, GetProperty, SetProperty, {}};
  g_dbus_connection_register_object(
      state.bus, path, g_dbus_node_info_lookup_interface(node, interface),
      &vtable, &state, nullptr, nullptr);
}

void Own(State& state, const char* name) {
  // Counted before the request, as Acquired() counts down again.
  ++state.names_left;
  g_bus_own_name_on_connection(state.bus, name, G_BUS_NAME_OWNER_FLAGS_NONE,
                               Acquired, Lost, &state, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  State state;
  // Any other first argument, or none, means the GNOME names on the session bus.
  state.logind = argc > 1 && std::strcmp(argv[1], "logind") == 0;
  for (int i = 2; i < argc; ++i) {
    // Set straight in the state, without signals: no name is owned yet, and clients read the
    // starting values by asking.
    if (std::strcmp(argv[i], "locked") == 0) state.locked = true;
    if (std::strcmp(argv[i], "overview") == 0) state.overview = true;
  }
  GError* error = nullptr;
  state.bus = g_bus_get_sync(
      state.logind ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &error);
  if (!state.bus) {
    std::fprintf(stderr, "fake_lock: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
      state.logind ? kLogindXml : kGnomeXml, nullptr);
  // Objects are registered before their name is requested, so a client that sees the name appear
  // finds them there.
  if (state.logind) {
    Register(state, node, "/org/freedesktop/login1",
             "org.freedesktop.login1.Manager");
    Register(state, node, kSessionPath, "org.freedesktop.login1.Session");
    Own(state, "org.freedesktop.login1");
  } else {
    Register(state, node, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver");
    Register(state, node, "/org/gnome/Shell", "org.gnome.Shell");
    Own(state, "org.gnome.ScreenSaver");
    Own(state, "org.gnome.Shell");
  }
  // Commands come in through the same main loop as the D-Bus callbacks, so they take turns on one
  // thread and State needs no lock.
  g_unix_fd_add(0, G_IO_IN, Command, &state);
  // Nothing quits this loop; the process ends through Lost() or a signal.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
