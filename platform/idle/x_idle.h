#pragma once

#include <cstdint>
#include <memory>

#include "base/result.h"

typedef struct _XDisplay Display;

namespace mozaru::platform::idle {

// The X server's idle time (MIT-SCREEN-SAVER), the screen saver's
// suspension by a client, and the marks a running xscreensaver leaves. Xlib
// and its extensions' libraries are loaded when the first XIdle connects.
class XIdle {
 public:
  // Says why not: no DISPLAY, Xlib or libXss missing, no X server there,
  // one that does not answer within a second, or one without the
  // MIT-SCREEN-SAVER extension.
  static Result<std::unique_ptr<XIdle>> Connect();
  ~XIdle();
  XIdle(const XIdle&) = delete;
  XIdle& operator=(const XIdle&) = delete;

  // Whether ScreenSaverSuspended() can tell: the server offers the
  // X-Resource extension and libXRes is installed.
  bool sees_suspensions() const { return has_resources_; }

  // Milliseconds since the last input.
  uint64_t IdleMs() const;

  // Whether a client holds the screen saver suspended (XScreenSaverSuspend),
  // as film players do, and the server's own saver with it. The server
  // tells no client so, not even in the saver's state, but it keeps each
  // suspension as a resource of the suspending client's, which X-Resource
  // lists; so this asks every client, one round trip each. False where it
  // cannot tell.
  bool ScreenSaverSuspended() const;

  // xscreensaver's daemon sets _SCREENSAVER_VERSION on a window of its
  // own, a child of the root, while it runs.
  bool XscreensaverRuns() const;

 private:
  explicit XIdle(Display* display) : display_(display) {}

  Display* display_;
  bool has_resources_ = false;
  unsigned long suspension_ = 0;  // the atom SaverSuspend
};

}  // namespace mozaru::platform::idle
