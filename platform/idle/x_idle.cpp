#include "platform/idle/x_idle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace mozaru::platform::idle {

std::unique_ptr<XIdle> XIdle::Connect() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<XIdle> idle(new XIdle(display));
  int event_base = 0;
  int error_base = 0;
  idle->has_extension_ =
      XScreenSaverQueryExtension(display, &event_base, &error_base);
  return idle;
}

XIdle::~XIdle() { XCloseDisplay(display_); }

XIdle::Reading XIdle::Query() const {
  Reading reading;
  XScreenSaverInfo info = {};
  if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), &info)) {
    reading.suspended = true;
    return reading;
  }
  reading.idle_ms = info.idle;
  // The server reports "disabled" both for a suspension and for a blank
  // that the user switched off (xset s off); only the first holds the
  // saver off, so a switched-off blank is told apart by its zero timeout.
  int timeout = 0;
  int interval = 0;
  int blanking = 0;
  int exposures = 0;
  XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
  reading.suspended = info.state == ScreenSaverDisabled && timeout != 0;
  return reading;
}

bool XIdle::XscreensaverRuns() const {
  const Atom version = XInternAtom(display_, "_SCREENSAVER_VERSION", True);
  // An atom nobody ever made is on no window.
  if (version == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display_, DefaultRootWindow(display_),
                                        version, 0, 0, False, AnyPropertyType,
                                        &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

}  // namespace mozaru::platform::idle
