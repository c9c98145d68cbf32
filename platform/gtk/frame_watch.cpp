#include "platform/gtk/frame_watch.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <utility>

#include "platform/guarded.h"

namespace mozaru::platform {
namespace {

// Far more than a frame takes on a loaded machine, far less than a lock
// screen stays.
constexpr gint64 kHeldBackUs = G_USEC_PER_SEC;

}  // namespace

FrameWatch::FrameWatch(GdkWindow* window, std::function<void()> withheld)
    : window_(window), withheld_(std::move(withheld)) {
  if (!GDK_IS_WAYLAND_WINDOW(window_)) return;
  // GDK sends a frame in the frame clock's after-paint phase.
  after_paint_ =
      g_signal_connect(gdk_window_get_frame_clock(window_), "after-paint",
                       G_CALLBACK(&FrameWatch::OnAfterPaint), this);
}

FrameWatch::~FrameWatch() {
  if (callback_ != nullptr) wl_callback_destroy(callback_);
  if (after_paint_ != 0) {
    g_signal_handler_disconnect(gdk_window_get_frame_clock(window_),
                                after_paint_);
  }
}

void FrameWatch::Painted() {
  if (after_paint_ == 0 || callback_ != nullptr) return;
  wl_surface* surface = gdk_wayland_window_get_wl_surface(window_);
  if (surface == nullptr) return;
  // The word comes for the next frame that GDK sends, the one that carries
  // this paint.
  static const wl_callback_listener listener = {&FrameWatch::OnShown};
  callback_ = wl_surface_frame(surface);
  wl_callback_add_listener(callback_, &listener, this);
  sent_at_ = 0;
}

void FrameWatch::OnAfterPaint(GdkFrameClock* /*clock*/, gpointer self) {
  auto* watch = static_cast<FrameWatch*>(self);
  if (watch->callback_ != nullptr && watch->sent_at_ == 0) {
    watch->sent_at_ = g_get_monotonic_time();
  }
}

void FrameWatch::OnShown(void* self, wl_callback* callback, uint32_t /*time*/) {
  auto* watch = static_cast<FrameWatch*>(self);
  wl_callback_destroy(callback);
  watch->callback_ = nullptr;
  const gint64 sent_at = std::exchange(watch->sent_at_, 0);
  if (sent_at == 0) return;
  if (g_get_monotonic_time() - sent_at <= kHeldBackUs) {
    watch->told_ = false;
    return;
  }
  // Told once until a frame comes in time again: a compositor that only
  // slows the frames of a window it does not show must not have it paint
  // itself whole at every frame.
  if (!std::exchange(watch->told_, true)) Guarded(watch->withheld_);
}

}  // namespace mozaru::platform
