#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"

// What every idle source of the launcher offers: GNOME's idle monitor, the
// Wayland idle protocols and the X server's idle time.
namespace mozaru::platform::idle {

class IdleSource {
 public:
  virtual ~IdleSource() = default;

  // Has the source call its idle callback once in each idle period that
  // lasts idle_ms; a second call replaces the interval, for the next idle
  // period on. Says why the source refused.
  virtual Status Watch(uint32_t idle_ms) = 0;

  // Stops the watch until the next Watch(): nothing is asked of the
  // session meanwhile.
  virtual void Unwatch() = 0;

  // Whether xscreensaver's daemon runs where this source can see it (only
  // the X server can tell).
  virtual bool XscreensaverRuns() const { return false; }
};

using IdleCallback = std::function<void()>;

}  // namespace mozaru::platform::idle
