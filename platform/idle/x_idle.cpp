#include "platform/idle/x_idle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>
#include <string>

#include "platform/idle/shared_library.h"
#include "platform/timed_call.h"

namespace mozaru::platform::idle {
namespace {

// The functions of Xlib, libXss and libXRes that the X11 source calls.
struct XLibraries {
  SharedLibrary x11{"libX11.so.6"};
  SharedLibrary xss{"libXss.so.1"};
  SharedLibrary xres{"libXRes.so.1"};

  decltype(&XOpenDisplay) open_display = x11.Find("XOpenDisplay");
  decltype(&XCloseDisplay) close_display = x11.Find("XCloseDisplay");
  decltype(&XSetErrorHandler) set_error_handler = x11.Find("XSetErrorHandler");
  decltype(&XInternAtom) intern_atom = x11.Find("XInternAtom");
  decltype(&XQueryTree) query_tree = x11.Find("XQueryTree");
  decltype(&XGetWindowProperty) get_window_property =
      x11.Find("XGetWindowProperty");
  decltype(&XFree) free = x11.Find("XFree");
  decltype(&XScreenSaverQueryExtension) screen_saver_query_extension =
      xss.Find("XScreenSaverQueryExtension");
  decltype(&XScreenSaverQueryInfo) screen_saver_query_info =
      xss.Find("XScreenSaverQueryInfo");
  decltype(&XResQueryExtension) res_query_extension =
      xres.Find("XResQueryExtension");
  decltype(&XResQueryClients) res_query_clients = xres.Find("XResQueryClients");
  decltype(&XResQueryClientResources) res_query_client_resources =
      xres.Find("XResQueryClientResources");
};

// nullptr when Xlib or libXss is missing; libXRes is optional.
const XLibraries* X() {
  static const XLibraries libraries;
  return libraries.x11.ok() && libraries.xss.ok() ? &libraries : nullptr;
}

}  // namespace

Result<std::unique_ptr<XIdle>> XIdle::Connect() {
  // Without DISPLAY there is no X server to ask, and no reason to load
  // Xlib.
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return Error{"DISPLAY is not set"};
  if (!X()) return Error{"Xlib or libXss (libXss.so.1) is not installed"};
  // A server that takes the connection and never answers would hold
  // XOpenDisplay for good.
  constexpr unsigned kAnswerMs = 1000;
  const Result<void*> opened = CallWithin(
      kAnswerMs, [] { return static_cast<void*>(X()->open_display(nullptr)); },
      [](void* late) {
        if (late) X()->close_display(static_cast<Display*>(late));
      });
  if (!opened) {
    return Error{std::string("the X server at ") + name + " gave " +
                 opened.message()};
  }
  Display* display = static_cast<Display*>(*opened);
  if (!display) return Error{std::string("no X server at ") + name};
  // Other clients' windows and connections may vanish while they are read;
  // Xlib's default handler would end the launcher for that.
  X()->set_error_handler([](Display*, XErrorEvent*) { return 0; });
  std::unique_ptr<XIdle> idle(new XIdle(display));
  int event_base = 0;
  int error_base = 0;
  if (!X()->screen_saver_query_extension(display, &event_base, &error_base)) {
    return Error{std::string("the X server at ") + name +
                 " offers no MIT-SCREEN-SAVER extension"};
  }
  idle->has_resources_ =
      X()->xres.ok() &&
      X()->res_query_extension(display, &event_base, &error_base);
  if (idle->has_resources_) {
    // The name X-Resource gives the resource type of a suspension
    // (Xext/saver.c in the X server).
    idle->suspension_ = X()->intern_atom(display, "SaverSuspend", False);
  }
  return idle;
}

XIdle::~XIdle() { X()->close_display(display_); }

uint64_t XIdle::IdleMs() const {
  XScreenSaverInfo info = {};
  if (!X()->screen_saver_query_info(display_, DefaultRootWindow(display_),
                                    &info)) {
    return 0;
  }
  return info.idle;
}

bool XIdle::ScreenSaverSuspended() const {
  if (!has_resources_) return false;
  int count = 0;
  XResClient* clients = nullptr;
  if (!X()->res_query_clients(display_, &count, &clients)) return false;
  bool suspended = false;
  for (int i = 0; i < count && !suspended; ++i) {
    int types = 0;
    XResType* held = nullptr;
    // A client that is gone meanwhile fails quietly (see Connect()).
    if (X()->res_query_client_resources(display_, clients[i].resource_base,
                                        &types, &held)) {
      for (int t = 0; t < types; ++t) {
        if (held[t].resource_type == suspension_ && held[t].count > 0) {
          suspended = true;
        }
      }
    }
    if (held) X()->free(held);
  }
  if (clients) X()->free(clients);
  return suspended;
}

bool XIdle::XscreensaverRuns() const {
  const Atom version = X()->intern_atom(display_, "_SCREENSAVER_VERSION", True);
  // An atom nobody ever made is on no window.
  if (version == None) return false;
  // The daemon marks a window of its own among the root's children, where
  // xscreensaver-command looks for it too.
  ::Window root = None;
  ::Window parent = None;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!X()->query_tree(display_, DefaultRootWindow(display_), &root, &parent,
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
    if (X()->get_window_property(display_, children[i], version, 0, 0, False,
                                 AnyPropertyType, &type, &format, &items,
                                 &after, &data) == Success) {
      found = type != None;
    }
    if (data) X()->free(data);
  }
  if (children) X()->free(children);
  return found;
}

}  // namespace mozaru::platform::idle
