#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace mozaru::platform::idle {

// The session's D-Bus, where GNOME's idle monitor and the MATE screen
// saver live. A session without a bus has neither. GIO is loaded when the
// first SessionBus connects.
class SessionBus {
 public:
  // nullptr when there is no session bus to connect to; GIO is loaded only
  // once one of the bus's sockets accepts a connection (or the address
  // names a transport that only GIO can try), and no bus is started.
  static std::unique_ptr<SessionBus> Connect();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Whether a program owns the well-known name now.
  bool HasOwner(const std::string& name) const;
  GDBusConnection* connection() const { return connection_; }

 private:
  explicit SessionBus(GDBusConnection* connection) : connection_(connection) {}
  GDBusConnection* connection_;
};

// Whether the MATE screen saver runs in the session: it owns its name.
bool MateScreensaverRuns(const SessionBus* bus);

// org.gnome.Mutter.IdleMonitor: an idle watch fires each time the session
// has been idle for its interval, and mutter holds it back while the session
// has an inhibitor (a film, a call).
class GnomeIdleMonitor {
 public:
  static bool Offered(const SessionBus& bus);

  GnomeIdleMonitor(const SessionBus& bus, std::function<void()> on_idle);
  ~GnomeIdleMonitor();
  GnomeIdleMonitor(const GnomeIdleMonitor&) = delete;
  GnomeIdleMonitor& operator=(const GnomeIdleMonitor&) = delete;

  // Asks for a watch that fires after idle_ms of idleness.
  Status Watch(uint32_t idle_ms);

 private:
  static void Fired(GDBusConnection* connection, const char* sender,
                    const char* path, const char* interface, const char* signal,
                    GVariant* parameters, void* self);

  GDBusConnection* connection_;
  std::function<void()> on_idle_;
  unsigned subscription_ = 0;
  uint32_t watch_ = 0;
};

// GNOME's blank delay in seconds (org.gnome.desktop.session idle-delay), as
// gsettings reads it; nullopt where that setting or gsettings is not
// installed.
std::optional<uint32_t> GnomeIdleDelay();

}  // namespace mozaru::platform::idle
