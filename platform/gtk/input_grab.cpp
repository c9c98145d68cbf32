#include "platform/gtk/input_grab.h"

#include <glibmm/main.h>

namespace mozaru::platform {
namespace {

constexpr unsigned kRetryMs = 50;
constexpr int kAttempts = 40;  // about two seconds

GdkSeat* DefaultSeat() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
}

}  // namespace

void InputGrab::Start(GdkWindow* window, GdkCursor* cursor) {
  Release();
  window_ = GDK_WINDOW(g_object_ref(window));
  cursor_ = cursor != nullptr ? GDK_CURSOR(g_object_ref(cursor)) : nullptr;
  attempts_left_ = kAttempts;
  if (TryOnce()) return;
  retry_ =
      Glib::signal_timeout().connect([this] { return !TryOnce(); }, kRetryMs);
}

bool InputGrab::TryOnce() {
  GdkSeat* seat = DefaultSeat();
  if (seat == nullptr || window_ == nullptr || attempts_left_ <= 0) return true;
  --attempts_left_;
  // Owner events: a move or click over one of our windows (a monitor's
  // cover, say) is still reported to that window, so each window applies
  // its own dismissal rule.
  const GdkGrabStatus status =
      gdk_seat_grab(seat, window_, GDK_SEAT_CAPABILITY_ALL, TRUE, cursor_,
                    nullptr, nullptr, nullptr);
  held_ = status == GDK_GRAB_SUCCESS;
  // Giving up after the last attempt: the saver runs on without the grab
  // rather than not at all.
  return held_ || attempts_left_ <= 0;
}

void InputGrab::Release() {
  retry_.disconnect();
  attempts_left_ = 0;
  if (held_) {
    if (GdkSeat* seat = DefaultSeat()) gdk_seat_ungrab(seat);
    held_ = false;
  }
  if (window_ != nullptr) g_object_unref(window_);
  if (cursor_ != nullptr) g_object_unref(cursor_);
  window_ = nullptr;
  cursor_ = nullptr;
}

}  // namespace mozaru::platform
