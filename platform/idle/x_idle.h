#pragma once

#include <cstdint>
#include <memory>

typedef struct _XDisplay Display;

namespace mozaru::platform::idle {

// The X server's idle time (MIT-SCREEN-SAVER) and the marks a running
// xscreensaver leaves on it.
class XIdle {
 public:
  // nullptr when there is no X server at DISPLAY.
  static std::unique_ptr<XIdle> Connect();
  ~XIdle();
  XIdle(const XIdle&) = delete;
  XIdle& operator=(const XIdle&) = delete;

  bool offers_screen_saver() const { return has_extension_; }

  struct Reading {
    uint64_t idle_ms = 0;
    // A client suspended the screen saver (XScreenSaverSuspend), as film
    // players do, where the server reports that as the state "disabled".
    bool suspended = false;
  };
  Reading Query() const;

  // xscreensaver's daemon sets _SCREENSAVER_VERSION on a window of its
  // own, a child of the root, while it runs.
  bool XscreensaverRuns() const;

 private:
  explicit XIdle(Display* display) : display_(display) {}

  Display* display_;
  bool has_extension_ = false;
};

}  // namespace mozaru::platform::idle
