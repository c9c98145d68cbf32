/*
 * Talks to the session's D-Bus to learn who owns a name, to be told when the session has been
 * idle, and to read the desktop's blank delay. A monitor subscribes to the WatchFired signal when
 * it is made, and Watch() then asks mutter for an idle watch and keeps its id. Fired() compares
 * each signal's id with that one before it calls the handler. The calls to the bus block, for up
 * to five seconds each, while signals arrive later through the main loop.
 */
#include "platform/idle/gnome_idle.h"

#include <gio/gio.h>

namespace mozaru::platform::idle {
namespace {

constexpr char kMonitorName[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kMonitorPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char kMonitorInterface[] = "org.gnome.Mutter.IdleMonitor";
constexpr int kCallTimeoutMs = 5000;

}  // namespace

std::unique_ptr<SessionBus> SessionBus::Connect() {
  GError* error = nullptr;
  GDBusConnection* connection =
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    g_error_free(error);
    return nullptr;
  }
  return std::unique_ptr<SessionBus>(new SessionBus(connection));
}

SessionBus::~SessionBus() { g_object_unref(connection_); }

// Asks the bus daemon itself, so nothing is started by the question. A failed or timed-out call
// counts as "no owner".
bool SessionBus::HasOwner(const std::string& name) const {
  GVariant* reply = g_dbus_connection_call_sync(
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
  // The monitor holds its own reference, so the SessionBus it was made from may go first.
  g_object_ref(connection_);
  // Subscribing here, before Watch() can add anything, means that no firing is missed between the
  // two. The callback gets a bare `this`, which is why the destructor unsubscribes.
  subscription_ = g_dbus_connection_signal_subscribe(
      connection_, kMonitorName, kMonitorInterface, "WatchFired", kMonitorPath,
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      reinterpret_cast<GDBusSignalCallback>(Fired), this, nullptr);
}

GnomeIdleMonitor::~GnomeIdleMonitor() {
  g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  g_object_unref(connection_);
}

Status GnomeIdleMonitor::Watch(uint32_t idle_ms) {
  GError* error = nullptr;
  // The cast matters: g_variant_new() takes variable arguments, and "t" reads 64 bits from them.
  GVariant* reply = g_dbus_connection_call_sync(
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
  // The signal carries nothing but the id of the watch that fired, so the id is what tells this
  // monitor's watch from another.
  if (id == monitor->watch_) monitor->on_idle_();
}

std::optional<uint32_t> GnomeIdleDelay() {
  // Asking GSettings for a schema that is not installed aborts the
  // program, so the schema is looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(
      source, "org.gnome.desktop.session", TRUE);
  if (!schema) return std::nullopt;
  // GSettings aborts on an unknown key just as on an unknown schema, so the key is checked as well
  // before it is read.
  const bool has_key = g_settings_schema_has_key(schema, "idle-delay");
  g_settings_schema_unref(schema);
  if (!has_key) return std::nullopt;
  GSettings* settings = g_settings_new("org.gnome.desktop.session");
  const uint32_t delay = g_settings_get_uint(settings, "idle-delay");
  g_object_unref(settings);
  return delay;
}

}  // namespace mozaru::platform::idle
