#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/idle/idle_source.h"
#include "platform/idle/session_bus.h"

namespace mozaru::platform::idle {

// org.gnome.Mutter.IdleMonitor: an idle watch fires each time the session
// has been idle for its interval, and mutter holds it back while the session
// has an inhibitor (a film, a call). When the monitor gets a new owner (the
// shell restarted), the watch is asked for again; `on_lost` is told, once,
// when that fails.
class GnomeIdleMonitor : public IdleSource {
 public:
  // Says why not: no monitor on the bus.
  static Result<std::unique_ptr<GnomeIdleMonitor>> Connect(
      const Bus& bus, IdleCallback on_idle,
      std::function<void(const std::string&)> on_lost);
  ~GnomeIdleMonitor() override;

  Status Watch(uint32_t idle_ms) override;
  void Unwatch() override;

 private:
  GnomeIdleMonitor(const Bus& bus, IdleCallback on_idle,
                   std::function<void(const std::string&)> on_lost);
  static void Appeared(GDBusConnection*, const char* name, const char* owner,
                       void* self);
  void OnOwner(const std::string& owner);

  const Bus& bus_;
  IdleCallback on_idle_;
  std::function<void(const std::string&)> on_lost_;
  SignalWatch fired_;
  unsigned name_watch_ = 0;
  std::string owner_;  // the unique name the watch was asked of
  std::optional<uint32_t> idle_ms_;
  uint32_t watch_ = 0;  // 0: none
  bool told_lost_ = false;
};

// GNOME's blank delay in seconds (org.gnome.desktop.session idle-delay), as
// gsettings reads it; nullopt where that setting or gsettings is not
// installed, or gsettings does not answer within a second.
std::optional<uint32_t> GnomeIdleDelay();

}  // namespace mozaru::platform::idle
