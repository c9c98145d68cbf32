#include "platform/idle/gnome_idle.h"

#include <gio/gio.h>
#include <sys/wait.h>

#include <charconv>
#include <string_view>

#include "platform/idle/bus_address.h"
#include "platform/idle/shared_library.h"

namespace mozaru::platform::idle {
namespace {

constexpr char kMonitorName[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kMonitorPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char kMonitorInterface[] = "org.gnome.Mutter.IdleMonitor";
constexpr int kCallTimeoutMs = 5000;

// The functions of GIO and GObject that the session bus calls need; GLib
// itself is linked.
struct GioLibrary {
  SharedLibrary gio{"libgio-2.0.so.0"};

  decltype(&g_bus_get_sync) bus_get_sync = gio.Find("g_bus_get_sync");
  decltype(&g_dbus_connection_call_sync) call_sync =
      gio.Find("g_dbus_connection_call_sync");
  decltype(&g_dbus_connection_signal_subscribe) signal_subscribe =
      gio.Find("g_dbus_connection_signal_subscribe");
  decltype(&g_dbus_connection_signal_unsubscribe) signal_unsubscribe =
      gio.Find("g_dbus_connection_signal_unsubscribe");
  // GObject comes with GIO, which needs it.
  decltype(&g_object_ref) object_ref = gio.Find("g_object_ref");
  decltype(&g_object_unref) object_unref = gio.Find("g_object_unref");
};

// gsettings prints a uint32 as "uint32 300"; nullopt for anything else.
std::optional<uint32_t> GsettingsUint(std::string_view text) {
  constexpr std::string_view kType = "uint32 ";
  if (!text.starts_with(kType)) return std::nullopt;
  text.remove_prefix(kType.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// nullptr when GIO is not installed.
const GioLibrary* Gio() {
  static const GioLibrary library;
  return library.gio.ok() ? &library : nullptr;
}

}  // namespace

std::unique_ptr<SessionBus> SessionBus::Connect() {
  if (!SessionBusReachable() || !Gio()) return nullptr;
  GError* error = nullptr;
  GDBusConnection* connection =
      Gio()->bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    g_error_free(error);
    return nullptr;
  }
  return std::unique_ptr<SessionBus>(new SessionBus(connection));
}

SessionBus::~SessionBus() { Gio()->object_unref(connection_); }

bool SessionBus::HasOwner(const std::string& name) const {
  GVariant* reply = Gio()->call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

bool MateScreensaverRuns(const SessionBus* bus) {
  return bus && bus->HasOwner("org.mate.ScreenSaver");
}

bool GnomeIdleMonitor::Offered(const SessionBus& bus) {
  return bus.HasOwner(kMonitorName);
}

GnomeIdleMonitor::GnomeIdleMonitor(const SessionBus& bus,
                                   std::function<void()> on_idle)
    : connection_(bus.connection()), on_idle_(std::move(on_idle)) {
  Gio()->object_ref(connection_);
  subscription_ = Gio()->signal_subscribe(
      connection_, kMonitorName, kMonitorInterface, "WatchFired", kMonitorPath,
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      reinterpret_cast<GDBusSignalCallback>(Fired), this, nullptr);
}

GnomeIdleMonitor::~GnomeIdleMonitor() {
  Gio()->signal_unsubscribe(connection_, subscription_);
  Gio()->object_unref(connection_);
}

Status GnomeIdleMonitor::Watch(uint32_t idle_ms) {
  GError* error = nullptr;
  GVariant* reply = Gio()->call_sync(
      connection_, kMonitorName, kMonitorPath, kMonitorInterface,
      "AddIdleWatch", g_variant_new("(t)", static_cast<guint64>(idle_ms)),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      &error);
  if (!reply) {
    Error failure{std::string("GNOME's idle monitor refused a watch: ") +
                  error->message};
    g_error_free(error);
    return failure;
  }
  g_variant_get(reply, "(u)", &watch_);
  g_variant_unref(reply);
  return {};
}

void GnomeIdleMonitor::Fired(GDBusConnection*, const char*, const char*,
                             const char*, const char*, GVariant* parameters,
                             void* self) {
  auto* monitor = static_cast<GnomeIdleMonitor*>(self);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return;
  guint32 id = 0;
  g_variant_get(parameters, "(u)", &id);
  if (id == monitor->watch_) monitor->on_idle_();
}

std::optional<uint32_t> GnomeIdleDelay() {
  // GLib's gsettings program reads it, not GSettings in this process: the
  // settings backend (dconf's module, its worker thread and its watch on
  // the bus) would stay in the launcher for the whole session, for one
  // number read at its start. gsettings comes with GNOME's shell.
  const char* argv[] = {"gsettings", "get", "org.gnome.desktop.session",
                        "idle-delay", nullptr};
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, &out, nullptr, &status, nullptr)) {
    return std::nullopt;
  }
  const std::string text = out ? out : "";
  g_free(out);
  // A schema or key that is not installed makes it fail.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return GsettingsUint(text);
}

}  // namespace mozaru::platform::idle
