#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GVariantType GVariantType;

namespace mozaru::platform::idle {

// A connection to the session's or the system's D-Bus, where GNOME's idle
// monitor, the lock screens, the shell and logind live. GIO is loaded when
// the first bus is found to answer; no bus is started.
class Bus {
 public:
  enum class Kind { kSession, kSystem };

  // Says why there is none: no bus named, none that takes a connection, GIO
  // missing, or a bus that does not answer within a second (a connect never
  // waits longer).
  static Result<std::unique_ptr<Bus>> Connect(Kind kind);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Whether a program owns the well-known name now.
  bool HasOwner(const std::string& name) const;

  // Calls a method and waits at most a second for its reply, which must be
  // of `reply_type` ("(b)"); the reply (to be unreffed), or why there is
  // none. `arguments` is consumed.
  Result<GVariant*> Call(const char* name, const char* path,
                         const char* interface, const char* method,
                         GVariant* arguments, const char* reply_type) const;
  // A property's value through org.freedesktop.DBus.Properties.Get.
  Result<GVariant*> Property(const char* name, const char* path,
                             const char* interface, const char* property) const;

  GDBusConnection* connection() const { return connection_; }

 private:
  explicit Bus(GDBusConnection* connection) : connection_(connection) {}
  GDBusConnection* connection_;
};

// Whether the MATE screen saver runs in the session: it owns its name.
bool MateScreensaverRuns(const Bus* session_bus);

// A subscription to a signal on a bus, ended with it. The callback gets the
// signal's name and parameters; it runs from the main loop.
class SignalWatch {
 public:
  using Handler = std::function<void(const char* signal, GVariant* parameters)>;
  // Null `signal`, `path` or `arg0` match any.
  SignalWatch(const Bus& bus, const char* sender, const char* interface,
              const char* signal, const char* path, const char* arg0,
              Handler handler);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  static void Received(GDBusConnection*, const char*, const char*, const char*,
                       const char* signal, GVariant* parameters, void* self);

  GDBusConnection* connection_;
  unsigned id_ = 0;
  Handler handler_;
};

}  // namespace mozaru::platform::idle
