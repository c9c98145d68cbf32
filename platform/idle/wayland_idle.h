#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace mozaru::platform::idle {

// A Wayland compositor's idle notifications: ext-idle-notify-v1, or the
// older org_kde_kwin_idle. Either sends "idle" once the seat has had no
// input for the timeout and "resumed" at the next input, and neither sends
// "idle" while a surface holds an idle inhibitor.
class WaylandIdle {
 public:
  // nullptr when WAYLAND_DISPLAY names no compositor.
  static std::unique_ptr<WaylandIdle> Connect();
  ~WaylandIdle();
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  bool offers_ext_idle_notify() const { return ext_notifier_ != nullptr; }
  bool offers_kde_idle() const { return kde_idle_ != nullptr; }

  enum class Protocol { kExtIdleNotify, kKdeIdle };
  // Asks for notifications after idle_ms of idleness and has the main loop
  // call on_idle at each; a lost compositor ends the loop with code 1.
  Status Watch(Protocol protocol, uint32_t idle_ms,
               std::function<void()> on_idle);

 private:
  WaylandIdle() = default;
  static void Global(void* self, wl_registry* registry, uint32_t name,
                     const char* interface, uint32_t version);
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}
  static void Idled(void* self, ext_idle_notification_v1*);
  static void Resumed(void*, ext_idle_notification_v1*) {}
  static void KdeIdled(void* self, org_kde_kwin_idle_timeout*);
  static void KdeResumed(void*, org_kde_kwin_idle_timeout*) {}
  static int Readable(int fd, unsigned condition, void* self);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* ext_notifier_ = nullptr;
  ext_idle_notification_v1* ext_notification_ = nullptr;
  org_kde_kwin_idle* kde_idle_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
  std::function<void()> on_idle_;
  unsigned source_ = 0;
};

}  // namespace mozaru::platform::idle
