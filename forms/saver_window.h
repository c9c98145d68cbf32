#pragma once

#include <gdk/gdk.h>
#include <glibmm/dispatcher.h>
#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <memory>

#include "forms/saver_form.h"
#include "forms/step_timer.h"
#include "platform/gtk/display.h"
#include "platform/gtk/input_grab.h"
#include "platform/gtk/x_band.h"

namespace mozaru {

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

  GdkWindow* window() const { return window_; }

 private:
  GdkMonitor* monitor_;
  GdkWindow* window_;
};

// The full-screen window of saver mode, on GDK alone. It presents the saver
// form on the primary monitor, covers every other monitor with a black
// window, runs the form's step timer and holds the keyboard and pointer
// while shown. Which mouse events end the saver is the form's decision; this
// window only passes them on.
//
// On X11 every paint goes from a small client band to the window
// (platform::XBandPainter): the X server holds no copy of the screen, and
// an ordinary tick sends only the tile that moved and the count.
class SaverWindow {
 public:
  // `make_form` makes the form for the screen's layout; `on_closed` runs
  // once the saver has closed (hidden its windows and given the input back).
  SaverWindow(const platform::Screen& screen, const SaverFormFactory& make_form,
              std::function<void()> on_closed);
  ~SaverWindow();
  SaverWindow(const SaverWindow&) = delete;
  SaverWindow& operator=(const SaverWindow&) = delete;

  // Shows the saver as soon as its first picture is read.
  void Show();
  // A close request: from a signal, the window manager or the form's rules.
  void Close();

 private:
  static void HandleEvent(GdkEvent* event, gpointer self);
  void OnEvent(GdkEvent* event);
  void OnMapped();
  void OnBackgroundRead();
  void Present();
  bool Timer1Timer(int quiet_passed);
  void Paint(const cairo_region_t* region);
  void PaintArea(const Rect& area);
  void QueueDamage();
  void Place();
  // Gives every monitor but the form's a cover and drops the covers of
  // monitors that are gone; `removed` is a monitor on its way out.
  void SyncCovers(GdkMonitor* removed = nullptr);
  static void OnMonitorAdded(GdkDisplay* display, GdkMonitor* monitor,
                             gpointer self);
  static void OnMonitorRemoved(GdkDisplay* display, GdkMonitor* monitor,
                               gpointer self);

  std::unique_ptr<TMozaruSaverForm> form_;
  std::function<void()> on_closed_;
  GdkMonitor* monitor_;
  Rect bounds_;
  GdkWindow* window_ = nullptr;
  GdkCursor* blank_cursor_ = nullptr;
  std::unique_ptr<platform::XBandPainter> painter_;  // X11 only
  std::map<GdkMonitor*, std::unique_ptr<CoverWindow>> covers_;
  platform::InputGrab grab_;
  std::unique_ptr<StepTimer> timer1_;
  sigc::connection idle_;  // work left from the first puzzle's start
  gulong monitor_added_ = 0;
  gulong monitor_removed_ = 0;
  Glib::Dispatcher background_read_;
  bool show_asked_ = false;
  bool shown_ = false;
  bool closing_ = false;
};

}  // namespace mozaru
