#pragma once

#include <cairo.h>

#include <functional>
#include <vector>

#include "base/geometry.h"

namespace mozaru::platform {

// What a window host needs of a window: the seam between the host's clock,
// damage and painting (platform/window_host.h) and one window system. The
// full-screen saver's GDK windows (platform/gtk/screen_window.h) and the
// module's X window on Xlib alone (platform/x11/x_window.h) implement it.
class HostWindow {
 public:
  // Draws in window coordinates, under the context's clip.
  using Draw = std::function<void(cairo_t* cr)>;

  // What the window tells its host. Areas are in window coordinates.
  class Events {
   public:
    virtual void Exposed(const std::vector<Rect>& areas) = 0;
    virtual void Resized(int width, int height) = 0;
    // `on_form` is false on a window that covers another monitor.
    virtual void ButtonPressed(int x, int y, bool on_form) = 0;
    virtual void PointerMoved(int x, int y, bool on_form) = 0;
    // Whether one of the window's surfaces (the form's or a cover's) has
    // the keyboard focus now; told at every change, on a window system
    // where the focus and not a grab decides where keys go.
    virtual void FocusChanged(bool ours) = 0;
    // The window manager's close button, or the window destroyed.
    virtual void CloseRequested() = 0;

   protected:
    ~Events() = default;
  };

  virtual ~HostWindow() = default;

  // Set once, by the host, before anything is shown.
  void set_events(Events* events) { events_ = events; }

  virtual int width() const = 0;
  virtual int height() const = 0;
  // Device pixels per unit of the window's coordinates, in each direction.
  virtual int scale() const { return 1; }
  // Shows the window; a window that shows already is painted whole.
  virtual void Show() = 0;
  // Paints `areas` (inside the window) now.
  virtual void Paint(const std::vector<Rect>& areas, const Draw& draw) = 0;
  // Brings `areas` up to date: now, or in the window's next frame.
  virtual void Refresh(const std::vector<Rect>& areas, const Draw& draw) {
    Paint(areas, draw);
  }
  // A close request; may come more than once. The window hides and gives
  // back what it holds (the input, the pointer's shape).
  virtual void Close() {}

 protected:
  Events* events() const { return events_; }

 private:
  Events* events_ = nullptr;
};

}  // namespace mozaru::platform
