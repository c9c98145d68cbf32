#include "platform/idle/x_idle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace mozaru::platform::idle {

std::unique_ptr<XIdle> XIdle::Connect() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  // Other clients' windows may vanish while they are read; Xlib's default
  // handler would end the launcher for that.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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
  // "Disabled" means a suspension where the server reports one, and a
  // blank that the user switched off (xset s off); only the first holds
  // the saver off, so a switched-off blank is told apart by its zero
  // timeout. Xorg 21 reports no suspension here at all (its state stays
  // "off"), so there the launcher cannot see a film that suspended it.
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
  // The daemon marks a window of its own among the root's children, where
  // xscreensaver-command looks for it too.
  ::Window root = None;
  ::Window parent = None;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent,
                  &children, &count)) {
    return false;
  }
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A window that is gone meanwhile fails quietly (see Connect()).
    if (XGetWindowProperty(display_, children[i], version, 0, 0, False,
                           AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success) {
      found = type != None;
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace mozaru::platform::idle
