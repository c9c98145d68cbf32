#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/result.h"
#include "platform/idle/idle_source.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_callback;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace mozaru::platform::idle {

// A Wayland compositor's idle notifications: ext-idle-notify-v1, or the
// older org_kde_kwin_idle. Either sends "idle" once the seat has had no
// input for the timeout and "resumed" at the next input, and neither sends
// "idle" while a surface holds an idle inhibitor.
class WaylandIdle : public IdleSource {
 public:
  // Says why not: no WAYLAND_DISPLAY, no libwayland-client, no compositor
  // there, or one that does not answer within a second.
  static Result<std::unique_ptr<WaylandIdle>> Connect();
  ~WaylandIdle() override;
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  enum class Protocol { kExtIdleNotify, kKdeIdle };
  // Makes this the source of `protocol`, which calls `on_idle` from the main
  // loop; says so when the compositor does not offer it. A lost compositor
  // ends the loop with code 1.
  Status Use(Protocol protocol, IdleCallback on_idle);

  Status Watch(uint32_t idle_ms) override;
  void Unwatch() override;

 private:
  WaylandIdle() = default;
  Status Roundtrip();
  static void Synced(void* done, wl_callback*, uint32_t);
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
  Protocol protocol_ = Protocol::kExtIdleNotify;
  IdleCallback on_idle_;
  std::optional<uint32_t> idle_ms_;
  unsigned source_ = 0;
};

}  // namespace mozaru::platform::idle
