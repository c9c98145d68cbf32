#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/idle/session_bus.h"

namespace mozaru::platform::idle {

// The session's lock screen, as the desktop tells it: GNOME's
// org.gnome.ScreenSaver and KDE's org.freedesktop.ScreenSaver on the session
// bus, else logind's session (LockedHint, Lock) on the system bus. Nothing
// here holds the lock off.
class LockWatch {
 public:
  // `on_locked` runs from the main loop when the lock becomes active. Says
  // why the session's lock cannot be watched.
  static Result<std::unique_ptr<LockWatch>> Connect(
      const Bus* session_bus, std::function<void()> on_locked);
  ~LockWatch();
  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;

  // Whether the session is locked or its shield is up now; false where the
  // desktop does not answer.
  bool Locked() const;

  // Which desktop's lock is watched, for messages.
  const std::string& name() const { return name_; }

 private:
  LockWatch() = default;

  std::unique_ptr<Bus> system_bus_;  // logind's, when that is the one
  const Bus* bus_ = nullptr;
  std::string name_, service_, path_, interface_;
  bool logind_ = false;
  std::unique_ptr<SignalWatch> active_changed_, lock_, properties_;
  std::function<void()> on_locked_;
};

// gnome-shell's overview (org.gnome.Shell's OverviewActive property), which
// can open over the saver without taking the keyboard focus from it.
class ShellOverview {
 public:
  // Says why not: no gnome-shell on the session bus.
  static Result<std::unique_ptr<ShellOverview>> Connect(
      const Bus& session_bus, std::function<void()> on_opened);

  // Whether the overview is open now; nullopt when the shell does not say.
  std::optional<bool> Open() const;
  // Closes it, as the user would with Escape; says why it could not.
  Status Close() const;

 private:
  ShellOverview(const Bus& bus, std::function<void()> on_opened);

  const Bus& bus_;
  std::function<void()> on_opened_;
  SignalWatch changed_;
};

}  // namespace mozaru::platform::idle
