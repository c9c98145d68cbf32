// idle_inhibitor: a Wayland client that holds off the session's idleness
// the way a film player does: a small visible window with an idle
// inhibitor (zwp_idle_inhibit_manager_v1) on its surface. It says
// "inhibiting" once the compositor has shown the window, and holds the
// inhibitor until it is ended.
#include <idle-inhibit-unstable-v1-client-protocol.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstdio>
#include <cstring>

namespace {

// What the listeners fill in while main dispatches events: the globals bound by Global and the
// flag set by Configure. A pointer stays null when the compositor does not announce that
// interface.
struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zwp_idle_inhibit_manager_v1* inhibit_manager = nullptr;
  bool configured = false;
};

// Runs for each global the registry announces. Binding at version 1 limits the compositor to
// version 1 events, so the listeners need no entries for later ones.
void Global(void* data, wl_registry* registry, uint32_t name,
            const char* interface, uint32_t) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    client->compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    client->shm = static_cast<wl_shm*>(
        wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    client->wm_base = static_cast<xdg_wm_base*>(
        wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (std::strcmp(interface,
                         zwp_idle_inhibit_manager_v1_interface.name) == 0) {
    client->inhibit_manager =
        static_cast<zwp_idle_inhibit_manager_v1*>(wl_registry_bind(
            registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

// A compositor may treat a client that leaves its pings unanswered as hung, so main has to keep
// dispatching.
void Ping(void*, xdg_wm_base* base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}

// The serial must be acknowledged before the commit that first attaches a buffer; main waits for
// the flag to keep that order.
void Configure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Client*>(data)->configured = true;
}

// A white buffer in shared memory.
wl_buffer* WhiteBuffer(wl_shm* shm, int width, int height) {
  // Four bytes a pixel: 64 by 64 gives a stride of 256 and a size of 16384.
  const int stride = width * 4;
  const int size = stride * height;
  const int fd = memfd_create("idle-inhibitor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  // All bits set is white in XRGB8888, whose fourth byte is ignored.
  std::memset(pixels, 0xff, size);
  // The shared mapping has already put the pixels in the memory file, so they outlast it.
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride,
                                                WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when it
  // queued the request, so both handles can go.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "idle_inhibitor: no Wayland display\n");
    return 1;
  }
  Client client;
  static const wl_registry_listener registry_listener = {Global, GlobalRemove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &client);
  // When this returns, Global has seen the globals that existed at the time of the request.
  wl_display_roundtrip(display);
  if (!client.compositor || !client.shm || !client.wm_base ||
      !client.inhibit_manager) {
    std::fprintf(stderr, "idle_inhibitor: the compositor lacks a protocol\n");
    return 1;
  }
  static const xdg_wm_base_listener wm_listener = {Ping};
  xdg_wm_base_add_listener(client.wm_base, &wm_listener, &client);

  wl_surface* surface = wl_compositor_create_surface(client.compositor);
  xdg_surface* shell_surface =
      xdg_wm_base_get_xdg_surface(client.wm_base, surface);
  static const xdg_surface_listener surface_listener = {Configure};
  xdg_surface_add_listener(shell_surface, &surface_listener, &client);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_set_title(toplevel, "idle inhibitor");
  // A first commit without a buffer asks for the configure event; attaching a buffer before that
  // event is a protocol error.
  wl_surface_commit(surface);
  while (!client.configured) {
    if (wl_display_dispatch(display) < 0) return 1;
  }
  wl_buffer* buffer = WhiteBuffer(client.shm, 64, 64);
  if (!buffer) return 1;
  // The inhibitor exists before the surface gets its content, so it is in place as soon as the
  // window shows.
  zwp_idle_inhibit_manager_v1_create_inhibitor(client.inhibit_manager, surface);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, 64, 64);
  wl_surface_commit(surface);
  // Waits until the compositor has processed the requests above, so the line printed next does not
  // run ahead of them.
  wl_display_roundtrip(display);
  std::printf("inhibiting\n");
  std::fflush(stdout);
  // Answers pings until the connection breaks; the inhibitor lasts as long as the connection.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
