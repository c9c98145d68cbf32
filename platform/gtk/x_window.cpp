#include "platform/gtk/x_window.h"

#include <cairomm/context.h>

// Xlib after cairomm and glibmm, whose names its macros would hide.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/gtk/display.h"
#include "platform/gtk/guarded.h"
#include "platform/gtk/message_box.h"

namespace mozaru::platform {
namespace {

// A window of its own shows the form unscaled, at a common screen size.
constexpr int kOwnWindowWidth = 1024;
constexpr int kOwnWindowHeight = 768;

// X errors of the requests made while it lives are expected and dropped,
// even when the code between throws.
class IgnoredXErrors {
 public:
  explicit IgnoredXErrors(GdkDisplay* display) : display_(display) {
    gdk_x11_display_error_trap_push(display_);
  }
  ~IgnoredXErrors() { gdk_x11_display_error_trap_pop_ignored(display_); }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

 private:
  GdkDisplay* display_;
};

std::string WindowName(unsigned long xid) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", xid);
  return text;
}

GdkWindow* NewOwnWindow() {
  GdkWindowAttr attributes{};
  attributes.title = const_cast<gchar*>(g_get_application_name());
  attributes.window_type = GDK_WINDOW_TOPLEVEL;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.width = kOwnWindowWidth;
  attributes.height = kOwnWindowHeight;
  attributes.event_mask = GDK_STRUCTURE_MASK;
  return gdk_window_new(nullptr, &attributes, GDK_WA_TITLE);
}

}  // namespace

Result<std::unique_ptr<XWindow>> XWindow::Open(Kind kind, unsigned long xid) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return Error{"an X11 display is needed"};
  }
  Display* x = gdk_x11_display_get_xdisplay(display);
  GdkWindow* own_window = nullptr;
  if (kind == Kind::kRoot) xid = DefaultRootWindow(x);
  if (kind == Kind::kOwn) {
    own_window = NewOwnWindow();
    xid = gdk_x11_window_get_xid(own_window);
  }

  // The window may be gone already, or never have existed; its inside and
  // visual are what the drawing needs.
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes{};
  const int status = XGetWindowAttributes(x, xid, &attributes);
  if (status != 0) {
    // Added to whatever this connection already listens for there: the
    // root window carries GDK's own selections.
    XSelectInput(
        x, xid,
        attributes.your_event_mask | ExposureMask | StructureNotifyMask);
  }
  const int trapped = gdk_x11_display_error_trap_pop(display);
  if (status == 0 || trapped != 0 || attributes.c_class == InputOnly) {
    if (own_window != nullptr) gdk_window_destroy(own_window);
    return Error{"'" + WindowName(xid) +
                 "' is not a window that can be drawn in"};
  }

  Cairo::RefPtr<Cairo::Surface> surface(new Cairo::Surface(
      cairo_xlib_surface_create(x, xid, attributes.visual, attributes.width,
                                attributes.height),
      true));
  return std::unique_ptr<XWindow>(new XWindow(
      display, xid, own_window, surface,
      XBandPainter::Create(x, xid, attributes.visual, attributes.depth),
      attributes.width, attributes.height));
}

XWindow::XWindow(GdkDisplay* display, unsigned long xid, GdkWindow* own_window,
                 Cairo::RefPtr<Cairo::Surface> surface,
                 std::unique_ptr<XBandPainter> painter, int width, int height)
    : display_(display),
      xid_(xid),
      own_window_(own_window),
      surface_(std::move(surface)),
      painter_(std::move(painter)),
      width_(width),
      height_(height) {
  // Raw X events, ahead of GDK: GDK turns exposures of windows it did not
  // create into nothing, and this way every kind of window is handled alike.
  gdk_window_add_filter(nullptr, &XWindow::Filter, this);
  if (own_window_ != nullptr) SetEventHandler(&XWindow::HandleEvent, this);
}

XWindow::~XWindow() {
  gdk_window_remove_filter(nullptr, &XWindow::Filter, this);
  if (own_window_ != nullptr) SetEventHandler(nullptr, nullptr);
  painter_.reset();
  surface_->finish();
  if (own_window_ != nullptr) gdk_window_destroy(own_window_);
}

void XWindow::Show() {
  if (own_window_ != nullptr) {
    gdk_window_show(own_window_);
  } else if (events() != nullptr) {
    // A lent window is already on screen and sends no exposure for what it
    // shows now.
    events()->Exposed({Rect{0, 0, width_, height_}});
  }
}

GdkFilterReturn XWindow::Filter(GdkXEvent* native, GdkEvent* /*event*/,
                                gpointer data) {
  GdkFilterReturn result = GDK_FILTER_CONTINUE;
  Guarded([&] { result = static_cast<XWindow*>(data)->OnXEvent(native); });
  return result;
}

GdkFilterReturn XWindow::OnXEvent(const void* native) {
  const XEvent& event = *static_cast<const XEvent*>(native);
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
      return GDK_FILTER_REMOVE;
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
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

// The window manager's close button on a window of our own; GDK has already
// turned it into a delete event when it arrives here.
void XWindow::HandleEvent(GdkEvent* event, gpointer data) {
  auto* self = static_cast<XWindow*>(data);
  if (event->type == GDK_DELETE && event->any.window == self->own_window_) {
    Guarded([&] {
      if (self->events() != nullptr) self->events()->CloseRequested();
    });
    return;
  }
  PassToToolkit(event);
}

void XWindow::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  cairo_xlib_surface_set_size(surface_->cobj(), width, height);
  if (events() != nullptr) events()->Resized(width, height);
}

void XWindow::Paint(const std::vector<Rect>& areas, const Draw& draw) {
  if (gone_ || areas.empty() || width_ <= 0 || height_ <= 0) return;
  // A lent window can vanish at any moment, between two requests of one
  // paint; the errors that brings are expected, and the destroy
  // notification that follows ends the module.
  const IgnoredXErrors ignored(display_);
  if (painter_) {
    // Each band is drawn whole before it is sent, so a tile never shows the
    // background through it for a moment.
    for (const Rect& r : areas) {
      painter_->Paint(r.Intersect(Rect{0, 0, width_, height_}), draw);
    }
  } else {
    Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(surface_);
    for (const Rect& r : areas) cr->rectangle(r.left, r.top, r.width, r.height);
    cr->clip();
    // Drawn off screen first, for the same reason.
    cr->push_group();
    draw(cr);
    cr->pop_group_to_source();
    cr->paint();
  }
  surface_->flush();
  gdk_display_flush(display_);
}

}  // namespace mozaru::platform
