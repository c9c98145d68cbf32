#pragma once

#include <gdk/gdk.h>

#include <functional>

struct wl_callback;

namespace mozaru::platform {

// Tells when a compositor held back a window's frames, as Wayland
// compositors do for a window they do not show (behind the lock screen, on
// a monitor that is off): what was painted meanwhile may not all be on the
// screen once it shows again, so its owner paints it whole once more.
//
// Each paint asks the compositor for word when the frame that carries it
// is shown. A frame whose word comes later than a compositor ever takes for
// a frame on show was held back. The time counts from GDK's sending of the
// frame, not from the paint: a busy program sends late, which is no
// compositor's doing. On a backend other than Wayland the watch does
// nothing.
class FrameWatch {
 public:
  FrameWatch(GdkWindow* window, std::function<void()> withheld);
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  // After each paint of the window, before its frame is sent.
  void Painted();

 private:
  static void OnAfterPaint(GdkFrameClock* clock, gpointer self);
  static void OnShown(void* self, wl_callback* callback, uint32_t time);

  GdkWindow* window_;
  std::function<void()> withheld_;
  gulong after_paint_ = 0;
  wl_callback* callback_ = nullptr;  // the word asked for, until it comes
  gint64 sent_at_ = 0;               // when its frame was sent; 0: not yet
  bool told_ = false;  // of the frames held back since the last in time
};

}  // namespace mozaru::platform
