/*
 * Wraps GIO's D-Bus functions in types that own what they use: a Bus holds a connection, a
 * SignalWatch a subscription on one. Bus::Connect() turns an asynchronous connect into a bounded
 * wait by running the main context itself until an answer or a timer comes. Property() and
 * HasOwner() are built on Call() and share its timeout. Connect() checks Gio() for null; the other
 * methods rely on a Bus existing, which means that the library was loaded.
 */
#include "platform/idle/session_bus.h"

#include <gio/gio.h>

#include <optional>

#include "platform/guarded.h"
#include "platform/idle/bus_address.h"
#include "platform/idle/gio_library.h"

namespace mozaru::platform::idle {
namespace {

// A peer that takes the connection and never answers must not hold the
// launcher: connects and calls give up after this long.
constexpr int kTimeoutMs = 1000;

// Shared between Bus::Connect() and its two callbacks. It lives on the heap because Connected()
// may still write to it after Connect() has given up and returned.
struct PendingConnect {
  GDBusConnection* connection = nullptr;
  GError* error = nullptr;
  bool done = false;
  bool timed_out = false;
};

void Connected(GObject*, GAsyncResult* result, gpointer data) {
  Guarded([&] {
    auto* pending = static_cast<PendingConnect*>(data);
    // On failure the connection stays null and the error is set; `done` is set either way, so it
    // means answered and not connected.
    pending->connection =
        Gio()->connection_new_for_address_finish(result, &pending->error);
    pending->done = true;
  });
}

gboolean ConnectTimedOut(gpointer data) {
  Guarded([&] { static_cast<PendingConnect*>(data)->timed_out = true; });
  return G_SOURCE_REMOVE;
}

// Takes over the error and frees it. A null error reads as, for example, "cannot use the session
// bus: no answer".
Error TakeError(GError* error, const std::string& what) {
  Error failure{what + ": " + (error ? error->message : "no answer")};
  if (error) g_error_free(error);
  return failure;
}

}  // namespace

// The library is loaded on the first call, and later calls give the same result, null included.
const GioLibrary* Gio() {
  static const GioLibrary library;
  return library.gio.ok() ? &library : nullptr;
}

Result<std::unique_ptr<Bus>> Bus::Connect(Kind kind) {
  const std::string which =
      kind == Kind::kSession ? "the session bus" : "the system bus";
  const std::optional<std::string> address = ReachableBusAddress(
      kind == Kind::kSession ? BusKind::kSession : BusKind::kSystem);
  if (!address) return Error{"no socket of " + which + " takes a connection"};
  if (!Gio()) return Error{"GIO (libgio-2.0.so.0) is not installed"};
  // The connect runs on GIO's worker and ends on the default main context,
  // which nothing else uses before the launcher's loop runs. The connection
  // keeps that context for its "closed" signal, so it must be the one the
  // loop runs.
  auto* pending = new PendingConnect;
  GCancellable* cancellable = Gio()->cancellable_new();
  Gio()->connection_new_for_address(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(
          G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable, Connected, pending);
  const unsigned timer = g_timeout_add(kTimeoutMs, ConnectTimedOut, pending);
  while (!pending->done && !pending->timed_out) {
    // Each pass blocks until some source is ready, so with a silent bus it is the timer that wakes
    // the loop and ends it.
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!pending->done) {
    // The worker gives up once cancelled, and its late answer goes to a
    // record that is left to it.
    Gio()->cancellable_cancel(cancellable);
    Gio()->object_unref(cancellable);
    return Error{which + " took the connection but did not answer within " +
                 std::to_string(kTimeoutMs) + " ms"};
  }
  g_source_remove(timer);
  Gio()->object_unref(cancellable);
  // From here the record is freed on both the error and the success path.
  std::unique_ptr<PendingConnect> done(pending);
  if (!done->connection) return TakeError(done->error, "cannot use " + which);
  // The session ends with its bus, and so does the launcher.
  Gio()->set_exit_on_close(done->connection, kind == Kind::kSession);
  return std::unique_ptr<Bus>(new Bus(done->connection));
}

Bus::~Bus() { Gio()->object_unref(connection_); }

Result<GVariant*> Bus::Call(const char* name, const char* path,
                            const char* interface, const char* method,
                            GVariant* arguments, const char* reply_type) const {
  GError* error = nullptr;
  // GIO turns a reply of another type into an error, so callers may unpack a successful reply
  // without checking its type. The call blocks the thread, for up to kTimeoutMs.
  GVariant* reply =
      Gio()->call_sync(connection_, name, path, interface, method, arguments,
                       G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                       kTimeoutMs, nullptr, &error);
  if (!reply) {
    return TakeError(error, std::string(name) + " " + method);
  }
  return reply;
}

Result<GVariant*> Bus::Property(const char* name, const char* path,
                                const char* interface,
                                const char* property) const {
  Result<GVariant*> reply =
      Call(name, path, "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", interface, property), "(v)");
  MOZARU_TRY(reply);
  GVariant* value = nullptr;
  // "v" yields a new reference to the inner value, which outlives the reply released next and is
  // the caller's to release.
  g_variant_get(*reply, "(v)", &value);
  g_variant_unref(*reply);
  return value;
}

bool Bus::HasOwner(const std::string& name) const {
  Result<GVariant*> reply = Call(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name.c_str()), "(b)");
  // A bus that fails to answer counts as having no owner for the name.
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(*reply, "(b)", &owned);
  g_variant_unref(*reply);
  return owned;
}

bool MateScreensaverRuns(const Bus* session_bus) {
  return session_bus && session_bus->HasOwner("org.mate.ScreenSaver");
}

SignalWatch::SignalWatch(const Bus& bus, const char* sender,
                         const char* interface, const char* signal,
                         const char* path, const char* arg0, Handler handler)
    : connection_(bus.connection()), handler_(std::move(handler)) {
  // Its own reference keeps the connection alive until the destructor has unsubscribed, even if
  // the Bus goes first.
  Gio()->object_ref(connection_);
  // GIO keeps `this` as a raw pointer, so the object must stay at one address while subscribed;
  // the deleted copy operations see to that.
  id_ = Gio()->signal_subscribe(connection_, sender, interface, signal, path,
                                arg0, G_DBUS_SIGNAL_FLAGS_NONE,
                                reinterpret_cast<GDBusSignalCallback>(Received),
                                this, nullptr);
}

SignalWatch::~SignalWatch() {
  Gio()->signal_unsubscribe(connection_, id_);
  Gio()->object_unref(connection_);
}

void SignalWatch::Received(GDBusConnection*, const char*, const char*,
                           const char*, const char* signal,
                           GVariant* parameters, void* self) {
  Guarded(
      [&] { static_cast<SignalWatch*>(self)->handler_(signal, parameters); });
}

}  // namespace mozaru::platform::idle
