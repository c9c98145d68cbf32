#include "platform/gtk/input_grab.h"

#include <utility>

namespace mozaru::platform {
namespace {

constexpr unsigned kQuickRetryMs = 50;
constexpr int kQuickRetries = 40;  // about two seconds
constexpr unsigned kSlowRetryMs = 250;

GdkSeat* DefaultSeat() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
}

}  // namespace

void InputGrab::Start(GdkWindow* window, GdkCursor* cursor) {
  Release();
  window_ = GDK_WINDOW(g_object_ref(window));
  cursor_ = cursor != nullptr ? GDK_CURSOR(g_object_ref(cursor)) : nullptr;
  retries_ = 0;
  if (TryOnce()) return;
  RetryEvery(kQuickRetryMs);
}

void InputGrab::RetryEvery(unsigned interval_ms) {
  retry_interval_ms_ = interval_ms;
  retry_ = g_timeout_add(interval_ms, &InputGrab::OnRetry, this);
}

gboolean InputGrab::OnRetry(gpointer self) {
  auto* grab = static_cast<InputGrab*>(self);
  if (grab->TryOnce()) {
    grab->retry_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (grab->retry_interval_ms_ == kQuickRetryMs &&
      ++grab->retries_ >= kQuickRetries) {
    // This source ends when this returns; the slower one is another.
    grab->RetryEvery(kSlowRetryMs);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

bool InputGrab::TryOnce() {
  GdkSeat* seat = DefaultSeat();
  if (seat == nullptr || window_ == nullptr) return true;
  // Owner events: a move or click over one of our windows (a monitor's
  // cover, say) is still reported to that window, so each window applies
  // its own dismissal rule.
  const GdkGrabStatus status =
      gdk_seat_grab(seat, window_, GDK_SEAT_CAPABILITY_ALL, TRUE, cursor_,
                    nullptr, nullptr, nullptr);
  held_ = status == GDK_GRAB_SUCCESS;
  return held_;
}

void InputGrab::Release() {
  if (retry_ != 0) g_source_remove(std::exchange(retry_, 0));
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
