#pragma once

#include <gdk/gdk.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/gtk/cover_window.h"
#include "platform/gtk/display.h"
#include "platform/gtk/frame_watch.h"
#include "platform/gtk/input_grab.h"
#include "platform/host_window.h"
#include "platform/x11/x_band.h"

namespace mozaru::platform {

// The full-screen window of saver mode, on GDK alone: the form's window on
// one monitor and a black cover over every other monitor. It hides the
// pointer, and on X11 holds the keyboard and the pointer while shown; its
// host judges the pointer events it passes on. Where no client can hold
// the keyboard (Wayland) it tells its host instead whether one of its
// windows has the keyboard focus.
//
// The covers come first: the form's window shows once the covers are on
// the screen, so that no frame of the puzzle shows the desktop beside it.
//
// On X11 every paint goes from a small client band to the window
// (XBandPainter): the X server holds no copy of the screen, and an ordinary
// tick sends only the tile that moved and the count. On Wayland (or an X
// visual whose pixels are not cairo's) it paints in GDK's frames, and on
// Wayland paints itself whole again once a compositor that held its frames
// back (FrameWatch) shows it again.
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
  // Those of our windows, of every ScreenWindow, that have the keyboard
  // focus (Wayland): focus moving from one monitor's puzzle to another's
  // stays ours.
  static std::set<GdkWindow*>& Focused();
  // Tells every window's host whether one of our windows has the focus.
  static void TellFocus(bool ours);
  bool Owns(GdkWindow* window) const;
  void OnEvent(GdkEvent* event);
  void OnMapped();
  void ShowForm();
  // Shows the form's window once `cover` and every other cover are shown.
  void WaitFor(CoverWindow& cover);
  bool CoversPresented() const;
  static gboolean OnCoversLate(gpointer self);
  void FocusChanged(GdkWindow* window, bool in);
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
  std::unique_ptr<FrameWatch> frames_;     // Wayland only
  std::map<GdkMonitor*, std::unique_ptr<CoverWindow>> covers_;
  InputGrab grab_;
  gulong monitor_added_ = 0;
  gulong monitor_removed_ = 0;
  guint covers_late_ = 0;  // the GLib timeout that stops waiting for covers
  bool shown_ = false;
  bool form_shown_ = false;
  bool closing_ = false;
};

}  // namespace mozaru::platform
