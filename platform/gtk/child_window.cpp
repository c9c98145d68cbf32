/*
 * Puts a drawing window inside an X11 window that another program owns, and keeps it at the host's
 * size. Open checks the host's number, asks to hear of its changes and creates the child; the
 * constructor then registers HandleEvent, through which later events reach OnEvent. From there an
 * expose leads to the caller's paint callback, a host configure to a new measurement and Resize,
 * and the end of either window to the closing callback. Both GdkWindow pointers last until the
 * destructor, which unregisters the handler first.
 */
#include "platform/gtk/child_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/display.h"
#include "platform/gtk/message_box.h"
#include "platform/guarded.h"

namespace mozaru::platform {
namespace {

// Whether the window can hold a window that draws: an InputOnly window
// cannot, and X refuses to create one inside it.
bool DrawableHost(GdkDisplay* display, Window window) {
  // A bad window number makes X raise an error, which would end the program if it were not
  // trapped. The attributes count only when the call succeeded and the trap caught nothing.
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes{};
  const Status status = XGetWindowAttributes(
      gdk_x11_display_get_xdisplay(display), window, &attributes);
  const int error = gdk_x11_display_error_trap_pop(display);
  return status != 0 && error == 0 && attributes.c_class == InputOutput;
}

struct Extent {
  int width = 0;
  int height = 0;
};

// The host's size with its border, as the window system measures a window
// from outside; none when the window does not exist.
std::optional<Extent> OuterSize(GdkDisplay* display, Window window) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  gdk_x11_display_error_trap_push(display);
  Window root = 0;
  int left = 0;
  int top = 0;
  unsigned inner_width = 0;
  unsigned inner_height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  const Status status =
      XGetGeometry(x, window, &root, &left, &top, &inner_width, &inner_height,
                   &border, &depth);
  const int error = gdk_x11_display_error_trap_pop(display);
  if (status == 0 || error != 0) return std::nullopt;
  // The border lies on both sides: 800 by 600 inside with a border of 2 gives 804 by 604.
  return Extent{static_cast<int>(inner_width + 2 * border),
                static_cast<int>(inner_height + 2 * border)};
}

}  // namespace

Result<std::unique_ptr<ChildWindow>> ChildWindow::Open(
    int32_t host, Paint paint, std::function<void()> on_closed) {
  GdkDisplay* display = gdk_display_get_default();
  const auto xid = static_cast<Window>(static_cast<uint32_t>(host));
  // The tests run in this order so that OuterSize only sees an X11 display and a positive number.
  const std::optional<Extent> size =
      display == nullptr || !GDK_IS_X11_DISPLAY(display) || host <= 0
          ? std::nullopt
          : OuterSize(display, xid);
  if (!size) return Error{"'" + std::to_string(host) + "' is not a window"};
  const auto [width, height] = *size;
  if (!DrawableHost(display, xid)) {
    return Error{"'" + std::to_string(host) +
                 "' is not a window that can be drawn in"};
  }
  // The host belongs to someone else: it is left as it is, shown or not.
  // Only this program's own view of it changes, to hear of its size and of
  // its end.
  gdk_x11_display_error_trap_push(display);
  // The host can vanish after the checks above, so this may still give null. Otherwise it gives a
  // reference, which the ChildWindow takes over.
  GdkWindow* host_window = gdk_x11_window_foreign_new_for_display(display, xid);
  if (host_window != nullptr) {
    // Adding to the present mask keeps what this program already listens for on that window.
    gdk_window_set_events(host_window, static_cast<GdkEventMask>(
                                           gdk_window_get_events(host_window) |
                                           GDK_STRUCTURE_MASK));
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  if (host_window == nullptr) {
    return Error{"'" + std::to_string(host) + "' is not a window"};
  }

  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.x = 0;
  attributes.y = 0;
  attributes.width = width;
  attributes.height = height;
  attributes.visual = gdk_window_get_visual(host_window);
  attributes.event_mask = GDK_EXPOSURE_MASK | GDK_STRUCTURE_MASK;
  // GDK reads x, y and the visual only when these flags name them.
  GdkWindow* window = gdk_window_new(host_window, &attributes,
                                     GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  std::unique_ptr<ChildWindow> child(new ChildWindow(
      host_window, window, std::move(paint), std::move(on_closed)));
  child->Resize(width, height);
  gdk_window_show(window);
  return child;
}

ChildWindow::ChildWindow(GdkWindow* host, GdkWindow* window, Paint paint,
                         std::function<void()> on_closed)
    : host_(host),
      window_(window),
      paint_(std::move(paint)),
      on_closed_(std::move(on_closed)) {
  SetEventHandler(&ChildWindow::HandleEvent, this);
}

// With the handler cleared first, no event can reach the object while it is torn down. The host
// only loses this program's reference; its window stays.
ChildWindow::~ChildWindow() {
  SetEventHandler(nullptr, nullptr);
  if (window_ != nullptr && !gdk_window_is_destroyed(window_)) {
    gdk_window_destroy(window_);
  }
  if (host_ != nullptr) g_object_unref(host_);
}

void ChildWindow::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  if (!gdk_window_is_destroyed(window_)) {
    gdk_window_move_resize(window_, 0, 0, width, height);
    // The whole area is marked stale, so the picture is drawn anew for the new size by a later
    // expose.
    gdk_window_invalidate_rect(window_, nullptr, FALSE);
  }
}

void ChildWindow::PaintAll() {
  cairo_region_t* region = gdk_window_get_visible_region(window_);
  GdkDrawingContext* drawing = gdk_window_begin_draw_frame(window_, region);
  // The callback gets the full size, even when only part of the window is visible.
  paint_(gdk_drawing_context_get_cairo_context(drawing), width_, height_);
  gdk_window_end_draw_frame(window_, drawing);
  cairo_region_destroy(region);
}

void ChildWindow::HandleEvent(GdkEvent* event, gpointer data) {
  Guarded([&] { static_cast<ChildWindow*>(data)->OnEvent(event); });
}

void ChildWindow::OnEvent(GdkEvent* event) {
  GdkWindow* target = event->any.window;
  if (target == window_ && event->type == GDK_EXPOSE) {
    PaintAll();
    return;
  }
  if ((target == window_ || target == host_) && event->type == GDK_DESTROY) {
    if (on_closed_) on_closed_();
    return;
  }
  if (target == host_ && event->type == GDK_CONFIGURE) {
    // The host is measured again so that its border is counted as in Open; if it is already gone,
    // the last size stays.
    if (const std::optional<Extent> size = OuterSize(
            gdk_window_get_display(host_), gdk_x11_window_get_xid(host_))) {
      Resize(size->width, size->height);
    }
    return;
  }
  PassToToolkit(event);
}

}  // namespace mozaru::platform
