#include "platform/x11/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <glib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace mozaru::platform {
namespace {

// A window of its own shows the form unscaled, at a common screen size.
constexpr int kOwnWindowWidth = 1024;
constexpr int kOwnWindowHeight = 768;

std::string WindowName(unsigned long xid) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", xid);
  return text;
}

void SetUtf8Property(Display* x, Window window, const char* property,
                     const std::string& text) {
  XChangeProperty(x, window, XInternAtom(x, property, False),
                  XInternAtom(x, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

// A top-level window as the window manager expects one of an application:
// its title, its class (the program's name, as GDK gives it), its process
// and the close button's request.
Window NewOwnWindow(Display* x) {
  const int screen = DefaultScreen(x);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(x, screen);
  attributes.border_pixel = BlackPixel(x, screen);
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const Window window = XCreateWindow(
      x, RootWindow(x, screen), 0, 0, kOwnWindowWidth, kOwnWindowHeight, 0,
      CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask, &attributes);

  const char* application = g_get_application_name();
  const std::string title = application != nullptr ? application : "";
  std::string name = program_invocation_short_name;
  std::string program_class = name;
  if (!program_class.empty()) {
    program_class[0] = static_cast<char>(
        std::toupper(static_cast<unsigned char>(program_class[0])));
  }
  XClassHint class_hint{name.data(), program_class.data()};
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint;
  wm_hints.input = True;
  wm_hints.initial_state = NormalState;
  XTextProperty title_property{};
  char* titles[] = {const_cast<char*>(title.c_str())};
  const bool titled =
      Xutf8TextListToTextProperty(x, titles, 1, XStdICCTextStyle,
                                  &title_property) == Success;
  XSetWMProperties(x, window, titled ? &title_property : nullptr,
                   titled ? &title_property : nullptr, nullptr, 0, nullptr,
                   &wm_hints, &class_hint);
  if (titled) XFree(title_property.value);
  SetUtf8Property(x, window, "_NET_WM_NAME", title);
  SetUtf8Property(x, window, "_NET_WM_ICON_NAME", title);
  const long pid = getpid();
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL,
                  32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom close_request = XInternAtom(x, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(x, window, &close_request, 1);
  return window;
}

}  // namespace

Result<std::unique_ptr<XWindow>> XWindow::Open(XConnection& connection,
                                               Kind kind, unsigned long xid) {
  Display* x = connection.display();
  if (kind == Kind::kRoot) xid = DefaultRootWindow(x);
  if (kind == Kind::kOwn) xid = NewOwnWindow(x);

  // The window may be gone already, or never have existed; its inside and
  // visual are what the drawing needs. A lent window may also go at any
  // moment from here on.
  XErrorTrap trap(x);
  XWindowAttributes attributes{};
  const int status = XGetWindowAttributes(x, xid, &attributes);
  if (status != 0) {
    // Added to whatever this connection already listens for there.
    XSelectInput(
        x, xid,
        attributes.your_event_mask | ExposureMask | StructureNotifyMask);
  }
  if (status == 0 || trap.Sync() != 0 || attributes.c_class == InputOnly) {
    if (kind == Kind::kOwn) XDestroyWindow(x, xid);
    return Error{"'" + WindowName(xid) +
                 "' is not a window that can be drawn in"};
  }
  Surface surface = Surface::Adopt(cairo_xlib_surface_create(
      x, xid, attributes.visual, attributes.width, attributes.height));
  return std::unique_ptr<XWindow>(
      new XWindow(connection, xid, kind == Kind::kOwn, surface,
                  XBandPainter::Create(x, xid, attributes.visual,
                                       attributes.depth, attributes.width),
                  attributes.width, attributes.height));
}

XWindow::XWindow(XConnection& connection, unsigned long xid, bool own,
                 Surface surface, std::unique_ptr<XBandPainter> painter,
                 int width, int height)
    : connection_(connection),
      xid_(xid),
      own_(own),
      surface_(std::move(surface)),
      painter_(std::move(painter)),
      width_(width),
      height_(height) {
  connection_.Listen(this);
}

XWindow::~XWindow() {
  connection_.Unlisten(this);
  // A lent window may be gone by now.
  const XErrorTrap trap(connection_.display());
  painter_.reset();
  cairo_surface_finish(surface_.get());
  if (own_) XDestroyWindow(connection_.display(), xid_);
  XFlush(connection_.display());
}

void XWindow::Show() {
  if (own_) {
    XMapWindow(connection_.display(), xid_);
    XFlush(connection_.display());
  } else if (events() != nullptr) {
    // A lent window is already on screen and sends no exposure for what it
    // shows now.
    events()->Exposed({Rect{0, 0, width_, height_}});
  }
}

void XWindow::OnXEvent(const XEvent& event) {
  switch (event.type) {
    case Expose:
      if (event.xexpose.window != xid_) break;
      exposed_.push_back({event.xexpose.x, event.xexpose.y, event.xexpose.width,
                          event.xexpose.height});
      // The last of a series says that no more are coming: one paint for
      // all of them.
      if (event.xexpose.count == 0) {
        const std::vector<Rect> areas = std::move(exposed_);
        exposed_.clear();
        if (events() != nullptr) events()->Exposed(areas);
      }
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == xid_) {
        Resize(event.xconfigure.width, event.xconfigure.height);
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == xid_) {
        gone_ = true;
        if (events() != nullptr) events()->CloseRequested();
      }
      break;
    case ClientMessage:
      // The window manager's close button on a window of our own.
      if (own_ && event.xclient.window == xid_ && event.xclient.format == 32 &&
          event.xclient.message_type ==
              XInternAtom(connection_.display(), "WM_PROTOCOLS", False) &&
          static_cast<Atom>(event.xclient.data.l[0]) ==
              XInternAtom(connection_.display(), "WM_DELETE_WINDOW", False) &&
          events() != nullptr) {
        events()->CloseRequested();
      }
      break;
    default:
      break;
  }
}

void XWindow::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  cairo_xlib_surface_set_size(surface_.get(), width, height);
  if (events() != nullptr) events()->Resized(width, height);
}

void XWindow::Paint(const std::vector<Rect>& areas, const Draw& draw) {
  if (gone_ || areas.empty() || width_ <= 0 || height_ <= 0) return;
  // A lent window can vanish at any moment, between two requests of one
  // paint; the errors that brings are expected, and the destroy
  // notification that follows ends the module.
  const XErrorTrap ignored(connection_.display());
  if (painter_) {
    // Each band is drawn whole before it is sent, so a tile never shows the
    // background through it for a moment.
    for (const Rect& r : areas) {
      painter_->Paint(r.Intersect(Rect{0, 0, width_, height_}), draw);
    }
  } else {
    // Without the memory for a context the paint is skipped, and the window
    // keeps what it showed.
    const Result<Context> context = CreateContext(surface_.get());
    if (!context) return;
    cairo_t* cr = context->get();
    for (const Rect& r : areas) {
      cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    }
    cairo_clip(cr);
    // Drawn off screen first, for the same reason.
    cairo_push_group(cr);
    draw(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }
  cairo_surface_flush(surface_.get());
  XFlush(connection_.display());
}

}  // namespace mozaru::platform
