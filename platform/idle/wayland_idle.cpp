#include "platform/idle/wayland_idle.h"

// The protocols' client code, which wayland-scanner made at build time. Of
// their headers only the types, listeners and opcodes are used: their
// inline requests would call libwayland-client directly, which is loaded
// only once a compositor is chosen, so the requests are marshalled below.
#include <ext-idle-notify-v1-client-protocol.h>
#include <glib-unix.h>
#include <glib.h>
#include <idle-client-protocol.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/guarded.h"
#include "platform/idle/event_loop.h"
#include "platform/idle/shared_library.h"

namespace mozaru::platform::idle {
namespace {

// The functions of libwayland-client that the Wayland source calls. The
// interfaces (wl_registry_interface, ...) are the program's own, generated
// from the core protocol's XML.
struct WaylandLibrary {
  SharedLibrary client{"libwayland-client.so.0"};

  decltype(&wl_display_connect) display_connect =
      client.Find("wl_display_connect");
  decltype(&wl_display_disconnect) display_disconnect =
      client.Find("wl_display_disconnect");
  decltype(&wl_display_prepare_read) display_prepare_read =
      client.Find("wl_display_prepare_read");
  decltype(&wl_display_read_events) display_read_events =
      client.Find("wl_display_read_events");
  decltype(&wl_display_cancel_read) display_cancel_read =
      client.Find("wl_display_cancel_read");
  decltype(&wl_display_dispatch_pending) display_dispatch_pending =
      client.Find("wl_display_dispatch_pending");
  decltype(&wl_display_dispatch) display_dispatch =
      client.Find("wl_display_dispatch");
  decltype(&wl_display_flush) display_flush = client.Find("wl_display_flush");
  decltype(&wl_display_get_fd) display_get_fd =
      client.Find("wl_display_get_fd");
  decltype(&wl_proxy_marshal_array_flags) proxy_marshal_array_flags =
      client.Find("wl_proxy_marshal_array_flags");
  decltype(&wl_proxy_add_listener) proxy_add_listener =
      client.Find("wl_proxy_add_listener");
  decltype(&wl_proxy_destroy) proxy_destroy = client.Find("wl_proxy_destroy");
  decltype(&wl_proxy_get_version) proxy_get_version =
      client.Find("wl_proxy_get_version");
};

// nullptr when libwayland-client is not installed.
const WaylandLibrary* Wayland() {
  static const WaylandLibrary library;
  return library.client.ok() ? &library : nullptr;
}

wl_proxy* AsProxy(void* object) { return static_cast<wl_proxy*>(object); }
// An object as a request's argument.
wl_object* AsObject(void* object) { return static_cast<wl_object*>(object); }

// Sends request `opcode` on `object` with `arguments` in the order of the
// protocol's XML (a new object as a null `o`); returns the new object of
// `interface` and `version`, if the request makes one.
template <typename T = wl_proxy>
T* Marshal(void* object, uint32_t opcode, const wl_interface* interface,
           uint32_t version, uint32_t flags,
           std::initializer_list<wl_argument> arguments) {
  std::vector<wl_argument> list(arguments);
  return reinterpret_cast<T*>(Wayland()->proxy_marshal_array_flags(
      AsProxy(object), opcode, interface, version, flags, list.data()));
}

// A request whose new object, if any, has the version of `object`.
template <typename T = wl_proxy>
T* Request(void* object, uint32_t opcode, const wl_interface* interface,
           std::initializer_list<wl_argument> arguments, uint32_t flags = 0) {
  return Marshal<T>(object, opcode, interface,
                    Wayland()->proxy_get_version(AsProxy(object)), flags,
                    arguments);
}

// A request that destroys its object.
void Destructor(void* object, uint32_t opcode) {
  Request(object, opcode, nullptr, {}, WL_MARSHAL_FLAG_DESTROY);
}

template <typename Listener>
void Listen(void* object, const Listener* listener, void* data) {
  Wayland()->proxy_add_listener(
      AsProxy(object),
      reinterpret_cast<void (**)(void)>(const_cast<Listener*>(listener)), data);
}

// Version 1 of the global `name`: all that the launcher needs of each.
template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface) {
  constexpr uint32_t kVersion = 1;
  return Marshal<T>(
      registry, WL_REGISTRY_BIND, interface, kVersion, 0,
      {{.u = name}, {.s = interface->name}, {.u = kVersion}, {.o = nullptr}});
}

}  // namespace

// A compositor that takes the connection and never answers must not hold
// the launcher.
constexpr int kAnswerMs = 1000;

Result<std::unique_ptr<WaylandIdle>> WaylandIdle::Connect() {
  static const wl_registry_listener listener = {.global = Global,
                                                .global_remove = GlobalRemove};
  // Without WAYLAND_DISPLAY libwayland would try "wayland-0", which in an
  // X11 session may be some other compositor.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return Error{"WAYLAND_DISPLAY is not set"};
  if (!Wayland()) {
    return Error{"libwayland-client.so.0 is not installed"};
  }
  wl_display* display = Wayland()->display_connect(nullptr);
  if (!display) {
    const int code = errno;
    return Error{std::string("no Wayland compositor at ") + name + ": " +
                     std::strerror(code),
                 code};
  }
  std::unique_ptr<WaylandIdle> idle(new WaylandIdle());
  idle->display_ = display;
  idle->registry_ =
      Request<wl_registry>(display, WL_DISPLAY_GET_REGISTRY,
                           &wl_registry_interface, {{.o = nullptr}});
  Listen(idle->registry_, &listener, idle.get());
  if (const Status answered = idle->Roundtrip(); !answered) {
    return Error{std::string("the Wayland compositor at ") + name + " " +
                 answered.message()};
  }
  return idle;
}

void WaylandIdle::Synced(void* done, wl_callback*, uint32_t) {
  Guarded([&] { *static_cast<bool*>(done) = true; });
}

Status WaylandIdle::Roundtrip() {
  static const wl_callback_listener listener = {.done = Synced};
  bool done = false;
  wl_callback* callback = Request<wl_callback>(
      display_, WL_DISPLAY_SYNC, &wl_callback_interface, {{.o = nullptr}});
  Listen(callback, &listener, &done);
  const int fd = Wayland()->display_get_fd(display_);
  const int64_t deadline = MonotonicMs() + kAnswerMs;
  Status status;
  while (!done) {
    if (Wayland()->display_prepare_read(display_) != 0) {
      if (Wayland()->display_dispatch_pending(display_) < 0) {
        status = Error{"closed the connection"};
        break;
      }
      continue;
    }
    Wayland()->display_flush(display_);
    const int64_t left = deadline - MonotonicMs();
    pollfd readable = {fd, POLLIN, 0};
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) {
      Wayland()->display_cancel_read(display_);
      if (left > 0 && errno == EINTR) continue;
      status =
          Error{"did not answer within " + std::to_string(kAnswerMs) + " ms"};
      break;
    }
    if (Wayland()->display_read_events(display_) < 0 ||
        Wayland()->display_dispatch_pending(display_) < 0) {
      status = Error{"closed the connection"};
      break;
    }
  }
  Wayland()->proxy_destroy(AsProxy(callback));
  return status;
}

WaylandIdle::~WaylandIdle() {
  if (source_ != 0) g_source_remove(source_);
  Unwatch();
  if (ext_notifier_) Destructor(ext_notifier_, EXT_IDLE_NOTIFIER_V1_DESTROY);
  // The KDE idle manager and a version 1 seat have no destructor request.
  if (kde_idle_) Wayland()->proxy_destroy(AsProxy(kde_idle_));
  if (seat_) Wayland()->proxy_destroy(AsProxy(seat_));
  if (registry_) Wayland()->proxy_destroy(AsProxy(registry_));
  Wayland()->display_disconnect(display_);
}

void WaylandIdle::Global(void* self, wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t) {
  Guarded([&] {
    auto* idle = static_cast<WaylandIdle*>(self);
    // The first seat is the user's; idleness is counted per seat.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !idle->seat_) {
      idle->seat_ = Bind<wl_seat>(registry, name, &wl_seat_interface);
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) ==
               0) {
      idle->ext_notifier_ = Bind<ext_idle_notifier_v1>(
          registry, name, &ext_idle_notifier_v1_interface);
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
      idle->kde_idle_ =
          Bind<org_kde_kwin_idle>(registry, name, &org_kde_kwin_idle_interface);
    }
  });
}

void WaylandIdle::Idled(void* self, ext_idle_notification_v1*) {
  Guarded([&] { static_cast<WaylandIdle*>(self)->on_idle_(); });
}

void WaylandIdle::KdeIdled(void* self, org_kde_kwin_idle_timeout*) {
  Guarded([&] { static_cast<WaylandIdle*>(self)->on_idle_(); });
}

Status WaylandIdle::Use(Protocol protocol, IdleCallback on_idle) {
  if (protocol == Protocol::kExtIdleNotify && !ext_notifier_) {
    return Error{"the Wayland compositor offers no ext-idle-notify-v1"};
  }
  if (protocol == Protocol::kKdeIdle && !kde_idle_) {
    return Error{"the Wayland compositor offers no org_kde_kwin_idle"};
  }
  if (!seat_) return Error{"the Wayland compositor offers no seat"};
  protocol_ = protocol;
  on_idle_ = std::move(on_idle);
  source_ =
      g_unix_fd_add(Wayland()->display_get_fd(display_),
                    static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                    reinterpret_cast<GUnixFDSourceFunc>(Readable), this);
  return {};
}

Status WaylandIdle::Watch(uint32_t idle_ms) {
  if (idle_ms_ == idle_ms && (ext_notification_ || kde_timeout_)) return {};
  Unwatch();
  idle_ms_ = idle_ms;
  if (protocol_ == Protocol::kExtIdleNotify) {
    static const ext_idle_notification_v1_listener listener = {
        .idled = Idled, .resumed = Resumed};
    ext_notification_ = Request<ext_idle_notification_v1>(
        ext_notifier_, EXT_IDLE_NOTIFIER_V1_GET_IDLE_NOTIFICATION,
        &ext_idle_notification_v1_interface,
        {{.o = nullptr}, {.u = idle_ms}, {.o = AsObject(seat_)}});
    Listen(ext_notification_, &listener, this);
  } else {
    static const org_kde_kwin_idle_timeout_listener listener = {
        .idle = KdeIdled, .resumed = KdeResumed};
    kde_timeout_ = Request<org_kde_kwin_idle_timeout>(
        kde_idle_, ORG_KDE_KWIN_IDLE_GET_IDLE_TIMEOUT,
        &org_kde_kwin_idle_timeout_interface,
        {{.o = nullptr}, {.o = AsObject(seat_)}, {.u = idle_ms}});
    Listen(kde_timeout_, &listener, this);
  }
  if (Wayland()->display_flush(display_) < 0 && errno != EAGAIN) {
    return Error{"lost the Wayland compositor"};
  }
  return {};
}

void WaylandIdle::Unwatch() {
  if (ext_notification_) {
    Destructor(ext_notification_, EXT_IDLE_NOTIFICATION_V1_DESTROY);
    ext_notification_ = nullptr;
  }
  if (kde_timeout_) {
    Destructor(kde_timeout_, ORG_KDE_KWIN_IDLE_TIMEOUT_RELEASE);
    kde_timeout_ = nullptr;
  }
  Wayland()->display_flush(display_);
}

int WaylandIdle::Readable(int, unsigned condition, void* self) {
  auto* idle = static_cast<WaylandIdle*>(self);
  int keep = G_SOURCE_CONTINUE;
  Guarded([&] {
    // wl_display_dispatch() reads what the compositor sent and runs the
    // listeners; it fails once the compositor is gone, and so does the
    // session.
    if (!(condition & G_IO_IN) ||
        Wayland()->display_dispatch(idle->display_) < 0 ||
        (Wayland()->display_flush(idle->display_) < 0 && errno != EAGAIN)) {
      idle->source_ = 0;
      keep = G_SOURCE_REMOVE;
      Quit(1);
    }
  });
  return keep;
}

}  // namespace mozaru::platform::idle
