/*
 * Listens to a Wayland compositor for the moment the seat falls idle, over either of two
 * protocols. Connect() binds the seat and whichever notifiers the compositor announces; the caller
 * looks at what is offered and passes a protocol to Watch(), which creates the notification object
 * and hooks the display's socket into the GLib main loop. From then on Readable() dispatches
 * incoming events, and the protocol listeners call on_idle_ from there. The listeners and the
 * socket source hold a bare pointer to the object, so it must stay in place while they exist.
 */
#include "platform/idle/wayland_idle.h"

// The protocols' client code, which wayland-scanner made at build time.
#include <ext-idle-notify-v1-client-protocol.h>
#include <glib-unix.h>
#include <glib.h>
#include <idle-client-protocol.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "platform/idle/event_loop.h"

namespace mozaru::platform::idle {

std::unique_ptr<WaylandIdle> WaylandIdle::Connect() {
  static const wl_registry_listener listener = {.global = Global,
                                                .global_remove = GlobalRemove};
  // Without WAYLAND_DISPLAY libwayland would try "wayland-0", which in an
  // X11 session may be some other compositor.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<WaylandIdle> idle(new WaylandIdle());
  idle->display_ = display;
  idle->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(idle->registry_, &listener, idle.get());
  // The registry announces its globals as events, so this waits until Global() has seen them all;
  // without it the offers_ methods would still answer false. On failure the destructor cleans up,
  // which works because display_ is set already.
  if (wl_display_roundtrip(display) < 0) return nullptr;
  return idle;
}

// Goes from the dependent to what it depends on: the loop's source first, so that Readable()
// cannot run again, then each notification before its notifier, and the connection last, since
// every proxy belongs to it.
WaylandIdle::~WaylandIdle() {
  if (source_ != 0) g_source_remove(source_);
  if (ext_notification_) ext_idle_notification_v1_destroy(ext_notification_);
  if (ext_notifier_) ext_idle_notifier_v1_destroy(ext_notifier_);
  if (kde_timeout_) org_kde_kwin_idle_timeout_release(kde_timeout_);
  if (kde_idle_) org_kde_kwin_idle_destroy(kde_idle_);
  if (seat_) wl_seat_destroy(seat_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

// Runs once for each global, in the compositor's order. Everything is bound at version 1, whose
// events are the ones the listeners here provide for.
void WaylandIdle::Global(void* self, wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t) {
  auto* idle = static_cast<WaylandIdle*>(self);
  // The first seat is the user's; idleness is counted per seat.
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !idle->seat_) {
    idle->seat_ = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    idle->ext_notifier_ = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
    idle->kde_idle_ = static_cast<org_kde_kwin_idle*>(
        wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
  }
}

void WaylandIdle::Idled(void* self, ext_idle_notification_v1*) {
  static_cast<WaylandIdle*>(self)->on_idle_();
}

void WaylandIdle::KdeIdled(void* self, org_kde_kwin_idle_timeout*) {
  static_cast<WaylandIdle*>(self)->on_idle_();
}

// `protocol` must be one that the matching offers_ method reports, as its notifier is used here
// without a check.
Status WaylandIdle::Watch(Protocol protocol, uint32_t idle_ms,
                          std::function<void()> on_idle) {
  if (!seat_) return Error{"the compositor offers no seat"};
  on_idle_ = std::move(on_idle);
  if (protocol == Protocol::kExtIdleNotify) {
    static const ext_idle_notification_v1_listener listener = {
        .idled = Idled, .resumed = Resumed};
    ext_notification_ = ext_idle_notifier_v1_get_idle_notification(
        ext_notifier_, idle_ms, seat_);
    ext_idle_notification_v1_add_listener(ext_notification_, &listener, this);
  } else {
    static const org_kde_kwin_idle_timeout_listener listener = {
        .idle = KdeIdled, .resumed = KdeResumed};
    kde_timeout_ =
        org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, idle_ms);
    org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &listener, this);
  }
  // Requests wait in libwayland's buffer until they are flushed. Unsent, the watch would never
  // exist and the loop would sleep on a silent socket.
  if (wl_display_flush(display_) < 0) {
    return Error{"lost the Wayland compositor"};
  }
  source_ =
      g_unix_fd_add(wl_display_get_fd(display_),
                    static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                    reinterpret_cast<GUnixFDSourceFunc>(Readable), this);
  return {};
}

// A hang-up that comes together with readable data is still dispatched, so the last events are not
// lost; a hang-up or error alone ends the loop.
int WaylandIdle::Readable(int, unsigned condition, void* self) {
  auto* idle = static_cast<WaylandIdle*>(self);
  // wl_display_dispatch() reads what the compositor sent and runs the
  // listeners; it fails once the compositor is gone, and so does the
  // session.
  if (!(condition & G_IO_IN) || wl_display_dispatch(idle->display_) < 0 ||
      wl_display_flush(idle->display_) < 0) {
    // Returning G_SOURCE_REMOVE destroys the source, so the destructor must not find its id here
    // and remove it again.
    idle->source_ = 0;
    Quit(1);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace mozaru::platform::idle
