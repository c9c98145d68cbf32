#include "platform/x11/x_connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "platform/guarded.h"
#include "platform/timed_call.h"

namespace mozaru::platform {
namespace {

using TrapRange = XErrorTrap::Range;

}  // namespace

// The requests of one trap: from `first` to before `end`, or on while the
// trap is open.
struct XErrorTrap::Range {
  Display* display;
  unsigned long first;
  unsigned long end = 0;
  bool open = true;
  int error = 0;
};

namespace {

// Every trap whose errors may still arrive, the latest last. Xlib is used on
// the main thread only.
std::list<TrapRange> traps;
XErrorHandler default_error_handler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  // The innermost trap that holds the request takes its error.
  for (auto trap = traps.rbegin(); trap != traps.rend(); ++trap) {
    if (trap->display == display && error->serial >= trap->first &&
        (trap->open || error->serial < trap->end)) {
      if (trap->error == 0) trap->error = error->error_code;
      return 0;
    }
  }
  return default_error_handler != nullptr
             ? default_error_handler(display, error)
             : 0;
}

// Closed traps whose requests the server has all answered can hold no more
// errors.
void ForgetAnsweredTraps(Display* display) {
  const unsigned long answered = LastKnownRequestProcessed(display);
  std::erase_if(traps, [&](const TrapRange& trap) {
    return trap.display == display && !trap.open && trap.end <= answered + 1;
  });
}

uint32_t Card32(std::string_view bytes, size_t at, bool msb_first) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    const auto byte = static_cast<uint8_t>(bytes[at + (msb_first ? i : 3 - i)]);
    value = (value << 8) | byte;
  }
  return value;
}

uint16_t Card16(std::string_view bytes, size_t at, bool msb_first) {
  const auto first = static_cast<uint8_t>(bytes[at]);
  const auto second = static_cast<uint8_t>(bytes[at + 1]);
  return static_cast<uint16_t>(msb_first ? (first << 8) | second
                                         : (second << 8) | first);
}

size_t Padded(size_t length) { return (length + 3) & ~size_t{3}; }

// The settings manager's property, as its owner left it; empty when no
// settings manager runs.
std::string XSettingsProperty(Display* display) {
  char name[32];
  std::snprintf(name, sizeof name, "_XSETTINGS_S%d", DefaultScreen(display));
  const Atom selection = XInternAtom(display, name, True);
  const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", True);
  if (selection == None || settings == None) return "";
  // The manager may go away at any moment.
  const XErrorTrap trap(display);
  const Window owner = XGetSelectionOwner(display, selection);
  if (owner == None) return "";
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  std::string property;
  if (XGetWindowProperty(display, owner, settings, 0, LONG_MAX / 4, False,
                         settings, &type, &format, &count, &left,
                         &data) == Success &&
      data != nullptr) {
    if (type == settings && format == 8) {
      property.assign(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
  }
  return property;
}

// The Xft.dpi resource (RESOURCE_MANAGER, else ~/.Xdefaults), in 1024ths;
// 0 for none. The layout takes no more than 100,000 pixels per inch.
int ResourceDpi(Display* display) {
  const char* text = XGetDefault(display, "Xft", "dpi");
  if (text == nullptr) return 0;
  double value = 0;
  const char* end = text + std::strlen(text);
  if (std::from_chars(text, end, value).ec != std::errc() || !(value > 0)) {
    return 0;
  }
  return static_cast<int>(0.5 + 1024 * std::min(value, 100000.0));
}

int PixelsPerInch(Display* display) {
  int dpi = XSettingsDpi(XSettingsProperty(display));
  if (dpi <= 0) dpi = ResourceDpi(display);
  if (dpi <= 0) return 96;
  return static_cast<int>(std::min(dpi / 1024.0, 100000.0) + 0.5);
}

}  // namespace

int XSettingsDpi(std::string_view property) {
  constexpr size_t kHeader = 12;
  if (property.size() < kHeader) return 0;
  const bool msb_first = property[0] == MSBFirst;
  const uint32_t count = Card32(property, 8, msb_first);
  int xft_dpi = 0;
  int unscaled_dpi = 0;
  size_t at = kHeader;
  for (uint32_t n = 0; n < count; ++n) {
    if (property.size() - at < 4) return 0;
    const auto type = static_cast<uint8_t>(property[at]);
    const size_t name_length = Card16(property, at + 2, msb_first);
    at += 4;
    if (property.size() - at < Padded(name_length) + 4) return 0;
    const std::string_view name = property.substr(at, name_length);
    at += Padded(name_length) + 4;  // the name, then its last change's serial
    size_t value_length = 0;
    switch (type) {
      case 0:  // an integer
        value_length = 4;
        break;
      case 1:  // a string, its length first
        if (property.size() - at < 4) return 0;
        value_length = 4 + Padded(Card32(property, at, msb_first));
        break;
      case 2:  // a colour: four 16-bit channels
        value_length = 8;
        break;
      default:
        return 0;
    }
    if (property.size() - at < value_length) return 0;
    if (type == 0) {
      const auto value = static_cast<int32_t>(Card32(property, at, msb_first));
      if (name == "Xft/DPI") xft_dpi = value;
      if (name == "Gdk/UnscaledDPI") unscaled_dpi = value;
    }
    at += value_length;
  }
  // A scaled desktop gives GDK's windows the resolution before its scaling.
  if (unscaled_dpi > 0) return unscaled_dpi;
  return std::max(xft_dpi, 0);
}

struct XConnection::Source {
  GSource base;
  XConnection* owner;
  GPollFD poll;

  static gboolean Prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    // Sends what waits to be sent before the loop sleeps, and reads what
    // has come: events that arrived while another call waited for an
    // answer are queued already, and the connection says nothing more of
    // them.
    return XPending(Of(source).owner->display_) > 0;
  }

  static gboolean Check(GSource* source) {
    const Source& self = Of(source);
    Display* display = self.owner->display_;
    if (XEventsQueued(display, QueuedAlready) > 0) return TRUE;
    // A connection that broke is seen here, and Xlib ends the program.
    return self.poll.revents != 0 && XPending(display) > 0;
  }

  static gboolean Dispatch(GSource* source, GSourceFunc /*callback*/,
                           gpointer /*data*/) {
    Of(source).owner->Dispatch();
    return G_SOURCE_CONTINUE;
  }

  static Source& Of(GSource* source) {
    return *reinterpret_cast<Source*>(source);
  }

  static GSourceFuncs funcs;
};

GSourceFuncs XConnection::Source::funcs = {&Source::Prepare,  &Source::Check,
                                           &Source::Dispatch, nullptr,
                                           nullptr,           nullptr};

Result<std::unique_ptr<XConnection>> XConnection::Open() {
  // A server that takes the connection and never answers would hold
  // XOpenDisplay for good.
  constexpr unsigned kAnswerMs = 5000;
  const Result<void*> opened = CallWithin(
      kAnswerMs, [] { return static_cast<void*>(XOpenDisplay(nullptr)); },
      [](void* late) {
        if (late) XCloseDisplay(static_cast<Display*>(late));
      });
  if (!opened) return Error{"the X11 display gave " + opened.message()};
  Display* display = static_cast<Display*>(*opened);
  if (display == nullptr) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && wayland[0] != '\0') {
      return Error{
          "needs an X11 display (X11 window ids); this is a Wayland session "
          "without X11"};
    }
    return Error{"cannot open the X11 display"};
  }
  return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(Display* display)
    : display_(display), pixels_per_inch_(96) {
  const XErrorHandler previous = XSetErrorHandler(OnXError);
  if (previous != OnXError) default_error_handler = previous;
  pixels_per_inch_ = PixelsPerInch(display_);
  source_ =
      reinterpret_cast<Source*>(g_source_new(&Source::funcs, sizeof(Source)));
  source_->owner = this;
  source_->poll.fd = ConnectionNumber(display_);
  source_->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
  g_source_add_poll(&source_->base, &source_->poll);
  g_source_set_priority(&source_->base, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(&source_->base, FALSE);
  g_source_attach(&source_->base, nullptr);
}

XConnection::~XConnection() {
  g_source_destroy(&source_->base);
  g_source_unref(&source_->base);
  std::erase_if(
      traps, [&](const TrapRange& trap) { return trap.display == display_; });
  XCloseDisplay(display_);
}

void XConnection::Listen(Listener* listener) { listeners_.push_back(listener); }

void XConnection::Unlisten(Listener* listener) {
  std::erase(listeners_, listener);
}

void XConnection::Dispatch() {
  // Only what has come so far: events that keep coming do not hold the
  // loop's other sources off.
  for (int n = XEventsQueued(display_, QueuedAfterReading); n > 0; --n) {
    XEvent event;
    XNextEvent(display_, &event);
    const std::vector<Listener*> listeners = listeners_;
    for (Listener* listener : listeners) {
      // One that an earlier one took away hears nothing more.
      if (std::find(listeners_.begin(), listeners_.end(), listener) ==
          listeners_.end()) {
        continue;
      }
      Guarded([&] { listener->OnXEvent(event); });
    }
  }
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  ForgetAnsweredTraps(display_);
  range_ = &traps.emplace_back(Range{display_, NextRequest(display_)});
}

XErrorTrap::~XErrorTrap() {
  range_->end = NextRequest(display_);
  range_->open = false;
  ForgetAnsweredTraps(display_);
}

int XErrorTrap::Sync() {
  XSync(display_, False);
  return range_->error;
}

}  // namespace mozaru::platform
