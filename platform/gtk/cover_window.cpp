#include "platform/gtk/cover_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "platform/guarded.h"

namespace mozaru::platform {
namespace {

constexpr int kEvents = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                        GDK_POINTER_MOTION_MASK | GDK_STRUCTURE_MASK |
                        GDK_FOCUS_CHANGE_MASK;

}  // namespace

GdkWindow* NewScreenWindow(GdkWindowType type, const Rect& bounds) {
  GdkWindowAttr attributes{};
  attributes.title = const_cast<gchar*>(g_get_application_name());
  attributes.event_mask = kEvents;
  attributes.x = bounds.left;
  attributes.y = bounds.top;
  attributes.width = std::max(bounds.width, 1);
  attributes.height = std::max(bounds.height, 1);
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.window_type = type;
  attributes.wmclass_name = const_cast<gchar*>(g_get_prgname());
  attributes.wmclass_class = const_cast<gchar*>(gdk_get_program_class());
  GdkWindow* window =
      gdk_window_new(nullptr, &attributes,
                     GDK_WA_X | GDK_WA_Y | GDK_WA_TITLE | GDK_WA_WMCLASS);
  gdk_window_set_decorations(window, static_cast<GdkWMDecoration>(0));
  gdk_window_set_skip_taskbar_hint(window, TRUE);
  gdk_window_set_skip_pager_hint(window, TRUE);
  GdkCursor* blank = gdk_cursor_new_for_display(gdk_window_get_display(window),
                                                GDK_BLANK_CURSOR);
  gdk_window_set_cursor(window, blank);
  g_object_unref(blank);
  return window;
}

// A window manager honours the fullscreen request on the monitor asked for
// (Wayland compositors always do); without a window manager nothing honours
// it, so on X11 the window is also placed and sized by hand.
void FullScreenOn(GdkWindow* window, GdkMonitor* monitor) {
  // A Wayland output that has just come may not know its size yet; the
  // fullscreen request below sizes the window once it does.
  if (const Rect bounds = MonitorBounds(monitor); !bounds.Empty()) {
    gdk_window_move_resize(window, bounds.left, bounds.top, bounds.width,
                           bounds.height);
  }
  const int index = MonitorIndex(monitor);
  if (index >= 0 && gdk_window_get_window_type(window) == GDK_WINDOW_TOPLEVEL) {
    gdk_window_fullscreen_on_monitor(window, index);
  }
}

void DrawFrame(GdkWindow* window, const cairo_region_t* region,
               const std::function<void(cairo_t*)>& draw) {
  GdkDrawingContext* drawing = gdk_window_begin_draw_frame(window, region);
  draw(gdk_drawing_context_get_cairo_context(drawing));
  gdk_window_end_draw_frame(window, drawing);
}

std::vector<Rect> RectsOf(const cairo_region_t* region) {
  std::vector<Rect> rects;
  const int count = cairo_region_num_rectangles(region);
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    rects.push_back({r.x, r.y, r.width, r.height});
  }
  return rects;
}

cairo_region_t* RegionOf(const std::vector<Rect>& rects) {
  cairo_region_t* region = cairo_region_create();
  for (const Rect& rect : rects) {
    const cairo_rectangle_int_t r{rect.left, rect.top, rect.width, rect.height};
    cairo_region_union_rectangle(region, &r);
  }
  return region;
}

// On X11 a cover is an override-redirect window that we place ourselves: a
// window manager keeps a second full-screen window of one client on the
// focused monitor (or hides it), whatever monitor was asked for. Wayland has
// no such windows, and its compositors honour the monitor of a fullscreen
// request.
CoverWindow::CoverWindow(GdkMonitor* monitor)
    : monitor_(monitor),
      window_(NewScreenWindow(
          DisplayIsX11() ? GDK_WINDOW_TEMP : GDK_WINDOW_TOPLEVEL,
          MonitorBounds(monitor))) {
  if (DisplayIsX11()) {
    // Black from the moment it maps, before the first exposure is handled.
    Display* x = GDK_WINDOW_XDISPLAY(window_);
    XSetWindowBackground(x, GDK_WINDOW_XID(window_),
                         BlackPixel(x, DefaultScreen(x)));
  }
  Place();
}

CoverWindow::~CoverWindow() {
  if (after_paint_ != 0) {
    g_signal_handler_disconnect(gdk_window_get_frame_clock(window_),
                                after_paint_);
  }
  gdk_window_destroy(window_);
}

void CoverWindow::Place() { FullScreenOn(window_, monitor_); }

void CoverWindow::Show() { gdk_window_show(window_); }

void CoverWindow::Hide() { gdk_window_hide(window_); }

void CoverWindow::Paint(const cairo_region_t* region) {
  if (DisplayIsX11()) {
    // Filled by the server: nothing of ours travels for a black area.
    Display* x = GDK_WINDOW_XDISPLAY(window_);
    const ::Window xid = GDK_WINDOW_XID(window_);
    GC gc = XCreateGC(x, xid, 0, nullptr);
    XSetForeground(x, gc, BlackPixel(x, DefaultScreen(x)));
    for (const Rect& r : RectsOf(region)) {
      XFillRectangle(x, xid, gc, r.left, r.top, static_cast<unsigned>(r.width),
                     static_cast<unsigned>(r.height));
    }
    XFreeGC(x, gc);
    XFlush(x);
    return;
  }
  DrawFrame(window_, region, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  });
  painted_ = true;
}

void CoverWindow::WhenPresented(std::function<void()> presented) {
  on_presented_ = std::move(presented);
  if (after_paint_ == 0) {
    after_paint_ =
        g_signal_connect(gdk_window_get_frame_clock(window_), "after-paint",
                         G_CALLBACK(&CoverWindow::OnAfterPaint), this);
  }
}

// GDK sends a painted frame to the compositor in the frame clock's
// after-paint phase and then holds the clock until the compositor answers
// that frame. So a later frame than the one that took the first paint
// means the compositor has shown it (or would have, were the monitor on).
void CoverWindow::OnAfterPaint(GdkFrameClock* clock, gpointer self) {
  auto* cover = static_cast<CoverWindow*>(self);
  if (!cover->painted_ || cover->presented_) return;
  const gint64 frame = gdk_frame_clock_get_frame_counter(clock);
  if (cover->painted_frame_ < 0) {
    cover->painted_frame_ = frame;
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    return;
  }
  if (frame <= cover->painted_frame_) return;
  cover->presented_ = true;
  if (cover->on_presented_) Guarded(cover->on_presented_);
}

}  // namespace mozaru::platform
