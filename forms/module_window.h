#pragma once

#include <cairomm/surface.h>
#include <gdk/gdk.h>
#include <glibmm/dispatcher.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/saver_form.h"
#include "forms/step_timer.h"
#include "model/module_options.h"
#include "platform/gtk/x_band.h"

namespace mozaru {

// The running saver drawn into an X window as an xscreensaver module: a
// window that a host lends it, the root window, or a window of its own. It
// ticks the form on its step timer, repaints what changed, follows the
// window's size and ends (via `on_closed`) when the window goes away.
// Dismissal, the pointer and locking belong to the host: the module selects
// no key or pointer events on a window it was given and never touches the
// cursor.
class ModuleWindow {
 public:
  // Gives nothing, and the reason in `error`, when the target names no
  // window or there is no X11 display. `make_form` is called once at the
  // start and again when a new window size needs a new layout.
  static std::unique_ptr<ModuleWindow> Create(const DrawTarget& target,
                                              int pixels_per_inch,
                                              SaverFormFactory make_form,
                                              std::function<void()> on_closed,
                                              std::string* error);
  ~ModuleWindow();
  ModuleWindow(const ModuleWindow&) = delete;
  ModuleWindow& operator=(const ModuleWindow&) = delete;

 private:
  ModuleWindow(GdkDisplay* display, unsigned long xid, GdkWindow* own_window,
               Cairo::RefPtr<Cairo::Surface> surface,
               std::unique_ptr<platform::XBandPainter> painter, int width,
               int height, int pixels_per_inch, SaverFormFactory make_form,
               std::function<void()> on_closed);

  static GdkFilterReturn Filter(GdkXEvent* native, GdkEvent* event,
                                gpointer data);
  static void HandleEvent(GdkEvent* event, gpointer data);
  GdkFilterReturn OnXEvent(const void* native);

  void Close();
  void MakeForm();
  // Shows the form once its background picture is read.
  void PresentForm();
  bool Timer1Timer(int quiet_passed);
  void Resize(int width, int height);
  // `rects` are in window coordinates.
  void Paint(const std::vector<Rect>& rects);
  void PaintAll() { Paint({Rect{0, 0, width_, height_}}); }
  void PaintDamage(const Damage& damage);

  GdkDisplay* display_;
  unsigned long xid_;
  GdkWindow* own_window_;  // null when the window belongs to someone else
  // The window through cairo-xlib: for its size, and for painting where
  // the band painter cannot (a visual whose pixels are not cairo's).
  Cairo::RefPtr<Cairo::Surface> surface_;
  std::unique_ptr<platform::XBandPainter> painter_;
  int width_;
  int height_;
  int pixels_per_inch_;
  SaverFormFactory make_form_;
  std::function<void()> on_closed_;

  std::unique_ptr<TMozaruSaverForm> form_;
  bool relayout_ = false;
  bool gone_ = false;
  bool own_window_shown_ = false;
  std::vector<Rect> exposed_;
  std::unique_ptr<StepTimer> timer1_;
  sigc::connection idle_;  // work left from the first puzzle's start
  Glib::Dispatcher background_read_;
};

}  // namespace mozaru
