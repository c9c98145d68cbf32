#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/result.h"

// Xlib's types, without Xlib's macros in every file that includes this.
struct _XDisplay;
union _XEvent;

namespace mozaru::platform {

// The connection to the X server of a program that draws with Xlib alone,
// without a toolkit: the xscreensaver module. Its events are read on the
// GLib main loop, at the priority GDK gives a display's events, so that they
// are served before the host's ticks.
class XConnection {
 public:
  // Told every event that arrives, in order.
  class Listener {
   public:
    virtual void OnXEvent(const _XEvent& event) = 0;

   protected:
    ~Listener() = default;
  };

  // Opens the display that DISPLAY names. Says why it could not: a Wayland
  // session without X11, or no X server.
  static Result<std::unique_ptr<XConnection>> Open();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  _XDisplay* display() const { return display_; }
  // The resolution the desktop gives fonts, as GDK reads it: the session's
  // XSETTINGS (Gdk/UnscaledDPI on a scaled desktop, else Xft/DPI), else the
  // Xft.dpi resource, else 96. It is 0 when the user's setting rounds to
  // nothing.
  int pixels_per_inch() const { return pixels_per_inch_; }
  // The device pixels for each logical one, as GDK takes it: GDK_SCALE,
  // else XSETTINGS' Gdk/WindowScalingFactor, else 1.
  int scale() const { return scale_; }

  void Listen(Listener* listener);
  void Unlisten(Listener* listener);

 private:
  // The main loop's source of the connection's events (x_connection.cpp).
  struct Source;

  explicit XConnection(_XDisplay* display);
  void Dispatch();

  _XDisplay* display_;
  int pixels_per_inch_;
  int scale_ = 1;
  Source* source_ = nullptr;
  std::vector<Listener*> listeners_;
};

// X errors of the requests made while it lives are expected: they are
// dropped, even when the code between throws and whenever they arrive.
// Errors outside every trap take Xlib's default course (a message, exit 1).
class XErrorTrap {
 public:
  // The requests it covers (x_connection.cpp).
  struct Range;

  explicit XErrorTrap(_XDisplay* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server to answer what was sent since the trap began and
  // gives the code of the first error among it, 0 for none.
  int Sync();

 private:
  _XDisplay* display_;
  Range* range_;
};

// What an _XSETTINGS_SETTINGS property gives of the screen: resolutions in
// 1024ths of a dot per inch, 0 for none (all of them when it cannot be
// read).
struct XSettingsScreen {
  int xft_dpi = 0;
  int unscaled_dpi = 0;  // a scaled desktop's resolution before its scaling
  int window_scale = 0;
};
XSettingsScreen ReadXSettings(std::string_view property);

}  // namespace mozaru::platform
