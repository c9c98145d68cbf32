#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

#include <functional>
#include <vector>

#include "base/geometry.h"
#include "platform/gtk/display.h"

namespace mozaru::platform {

// A borderless window named with the program's title, left out of task bars
// and pagers, with no pointer shown over it. On X11 a GDK_WINDOW_TEMP is
// override-redirect: no window manager moves or hides it.
GdkWindow* NewScreenWindow(GdkWindowType type, const Rect& bounds);

// Full screen on one monitor.
void FullScreenOn(GdkWindow* window, GdkMonitor* monitor);

// Draws `region` of `window` through GDK: a frame of GDK's own, buffered, so
// nothing half-drawn shows. For Wayland, and for an X visual whose pixels
// are not cairo's.
void DrawFrame(GdkWindow* window, const cairo_region_t* region,
               const std::function<void(cairo_t*)>& draw);

// The rectangles of a region, and a region made of rectangles (which the
// caller destroys).
std::vector<Rect> RectsOf(const cairo_region_t* region);
cairo_region_t* RegionOf(const std::vector<Rect>& rects);

// A black window over a monitor that the saver form does not use. Its whole
// area is background for the dismissal rules, which the form decides.
class CoverWindow {
 public:
  explicit CoverWindow(GdkMonitor* monitor);
  ~CoverWindow();
  CoverWindow(const CoverWindow&) = delete;
  CoverWindow& operator=(const CoverWindow&) = delete;

  // Places the window over its monitor again (after the monitors changed).
  void Place();
  void Show();
  void Hide();
  // Paints what an exposure asks for.
  void Paint(const cairo_region_t* region);

  // Calls `presented` once the compositor has shown the window's first
  // frame (it has answered the frame that painted it). GDK's frames only.
  void WhenPresented(std::function<void()> presented);
  bool presented() const { return presented_; }

  GdkWindow* window() const { return window_; }

 private:
  static void OnAfterPaint(GdkFrameClock* clock, gpointer self);

  GdkMonitor* monitor_;
  GdkWindow* window_;
  std::function<void()> on_presented_;
  gulong after_paint_ = 0;
  bool painted_ = false;
  // The frame that took the first paint to the compositor; -1 before.
  gint64 painted_frame_ = -1;
  bool presented_ = false;
};

}  // namespace mozaru::platform
