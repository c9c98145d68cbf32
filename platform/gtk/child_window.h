#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/gtk/display.h"

namespace mozaru::platform {

// A window inside someone else's X window (the display settings' preview),
// covering it from its top-left corner with the host's outer size and
// following that size. The host's window is left as it is: never mapped or
// changed, so the child shows when its owner shows the host. It asks to
// close when the host takes its window away.
class ChildWindow {
 public:
  // Paints the whole window, `width` x `height`.
  using Paint = std::function<void(cairo_t* cr, int width, int height)>;

  // Says why not when `host` names no window or an InputOnly one, in which
  // nothing can be drawn.
  static Result<std::unique_ptr<ChildWindow>> Open(
      int32_t host, Paint paint, std::function<void()> on_closed);
  ~ChildWindow();
  ChildWindow(const ChildWindow&) = delete;
  ChildWindow& operator=(const ChildWindow&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  ChildWindow(GdkWindow* host, GdkWindow* window, Paint paint,
              std::function<void()> on_closed);
  static void HandleEvent(GdkEvent* event, gpointer data);
  void OnEvent(GdkEvent* event);
  void PaintAll();
  void Resize(int width, int height);

  GdkWindow* host_ = nullptr;
  GdkWindow* window_ = nullptr;
  Paint paint_;
  std::function<void()> on_closed_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace mozaru::platform
