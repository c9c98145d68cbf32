#pragma once

#include <gdk/gdk.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/gtk/cover_window.h"
#include "platform/gtk/display.h"
#include "platform/gtk/input_grab.h"
#include "platform/host_window.h"
#include "platform/x11/x_band.h"

namespace mozaru::platform {

// The full-screen window of saver mode, on GDK alone: the form's window on
// one monitor and a black cover over every other monitor. It holds the
// keyboard and the pointer while shown and hides the pointer; its host
// judges the pointer events it passes on.
//
// On X11 every paint goes from a small client band to the window
// (XBandPainter): the X server holds no copy of the screen, and an ordinary
// tick sends only the tile that moved and the count. On Wayland (or an X
// visual whose pixels are not cairo's) it paints in GDK's frames.
class ScreenWindow : public HostWindow {
 public:
  // The main window takes the input and covers the monitors that show no
  // puzzle; one beside it shows another monitor's puzzle and only that.
  enum class Role { kMain, kBeside };

  explicit ScreenWindow(const Screen& screen, Role role = Role::kMain);
  ~ScreenWindow() override;
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  // The monitor's device pixels, which the form is laid out in.
  int width() const override { return bounds_.width * scale_; }
  int height() const override { return bounds_.height * scale_; }
  // The device pixels for each of the desktop's logical ones.
  int scale() const { return scale_; }
  void Show() override;
  void Paint(const std::vector<Rect>& areas, const Draw& draw) override;
  void Refresh(const std::vector<Rect>& areas, const Draw& draw) override;
  void Close() override;
  // GDK's frames on a scaled screen take in whole logical pixels.
  bool PaintsMoreThanAsked() const override { return !painter_ && scale_ > 1; }

  // The monitors that show a puzzle of their own, which the main window
  // leaves uncovered.
  void LeaveUncovered(std::vector<GdkMonitor*> monitors) {
    uncovered_ = std::move(monitors);
  }
  GdkMonitor* monitor() const { return monitor_; }

 private:
  // GDK has one event handler: it hands each event to the window of ours
  // that it is for.
  static void HandleEvent(GdkEvent* event, gpointer unused);
  static std::vector<ScreenWindow*>& Windows();
  bool Owns(GdkWindow* window) const;
  void OnEvent(GdkEvent* event);
  void OnMapped();
  void Place();
  // Gives every monitor but the form's a cover and drops the covers of
  // monitors that are gone; `removed` is a monitor on its way out.
  void SyncCovers(GdkMonitor* removed = nullptr);
  static void OnMonitorAdded(GdkDisplay* display, GdkMonitor* monitor,
                             gpointer self);
  static void OnMonitorRemoved(GdkDisplay* display, GdkMonitor* monitor,
                               gpointer self);

  // The device pixels of the form's window in its monitor's.
  std::vector<Rect> DevicePixels(const cairo_region_t* region) const;
  // The window's own coordinates of device pixels, outward.
  GdkRectangle WindowArea(const Rect& area) const;

  Role role_;
  GdkMonitor* monitor_;
  Rect bounds_;  // in the desktop's logical pixels, as GDK places windows
  int scale_;
  std::vector<GdkMonitor*> uncovered_;
  GdkWindow* window_ = nullptr;
  GdkCursor* blank_cursor_ = nullptr;
  std::unique_ptr<XBandPainter> painter_;  // X11 only
  std::map<GdkMonitor*, std::unique_ptr<CoverWindow>> covers_;
  InputGrab grab_;
  gulong monitor_added_ = 0;
  gulong monitor_removed_ = 0;
  bool shown_ = false;
  bool closing_ = false;
};

}  // namespace mozaru::platform
