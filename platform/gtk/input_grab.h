#pragma once

#include <gdk/gdk.h>

namespace mozaru::platform {

// Takes the keyboard and the pointer of the default seat for one window of
// ours, so that no key or click reaches another program's window while the
// saver is shown. Events over our own windows still go to them.
//
// Another client may hold a grab just then (a menu that is open, a
// program's own grab), so a refused grab is tried again until it is taken
// or released: every 50 ms for about two seconds, then every 250 ms. Giving
// up would let the keys typed later reach a window beneath the saver.
class InputGrab {
 public:
  InputGrab() = default;
  ~InputGrab() { Release(); }

  InputGrab(const InputGrab&) = delete;
  InputGrab& operator=(const InputGrab&) = delete;

  // `window` must be shown; `cursor` is shown outside our windows.
  void Start(GdkWindow* window, GdkCursor* cursor);
  // Ends the grab, or the attempts. Safe to call at any time.
  void Release();
  bool held() const { return held_; }

 private:
  bool TryOnce();
  void RetryEvery(unsigned interval_ms);
  static gboolean OnRetry(gpointer self);

  GdkWindow* window_ = nullptr;
  GdkCursor* cursor_ = nullptr;
  guint retry_ = 0;  // the GLib timeout of the next attempt
  unsigned retry_interval_ms_ = 0;
  int retries_ = 0;
  bool held_ = false;
};

}  // namespace mozaru::platform
