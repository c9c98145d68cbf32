#include "platform/gtk/display.h"

#include <gdk/gdkx.h>

// Xlib defines Status as a macro for int, which would hide our own type;
// nothing here needs Xlib's name for it.
#undef Status

#include <algorithm>
#include <cstdlib>

namespace mozaru::platform {
namespace {

GdkEventFunc event_handler = nullptr;
gpointer event_handler_data = nullptr;

}  // namespace

void PrepareToolkit() {
  // We draw with cairo only. Without this GDK loads the OpenGL drivers
  // (Mesa, and LLVM with it) when it opens the display, which
  // doubles the memory the program holds and slows its start, for nothing.
  setenv("GDK_GL", "disable", 0);
}

Status OpenDisplay() {
  PrepareToolkit();
  if (!gdk_init_check(nullptr, nullptr)) {
    return Error{"cannot open the display"};
  }
  return {};
}

Status OpenX11Display() {
  const Error wayland_only{
      "needs an X11 display (X11 window ids); this is a Wayland session "
      "without X11"};
  PrepareToolkit();
  gdk_set_allowed_backends("x11");
  if (!gdk_init_check(nullptr, nullptr)) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && wayland[0] != '\0') return wayland_only;
    return Error{"cannot open the X11 display"};
  }
  // GDK_BACKEND in the environment still wins over the allowed backends.
  if (!DisplayIsX11()) return wayland_only;
  return {};
}

void SetEventHandler(GdkEventFunc handler, gpointer data) {
  event_handler = handler;
  event_handler_data = data;
  gdk_event_handler_set(handler, data, nullptr);
}

void RestoreEventHandler() {
  if (event_handler != nullptr) {
    gdk_event_handler_set(event_handler, event_handler_data, nullptr);
  }
}

Result<Screen> PrimaryScreen() {
  Screen screen;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return Error{"no monitor"};
  screen.monitor = monitor;
  screen.bounds = MonitorBounds(monitor);
  screen.scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
  const double resolution =
      gdk_screen_get_resolution(gdk_display_get_default_screen(display));
  // Xft.dpi is the user's own setting: one that rounds to no pixels per
  // inch is refused here rather than reaching the layout's invariant.
  if (resolution > 0) {
    screen.pixels_per_inch =
        static_cast<int>(std::min(resolution, 100000.0) + 0.5);
  }
  if (screen.pixels_per_inch <= 0) {
    return Error{"screen size and resolution must be positive"};
  }
  return screen;
}

std::vector<Screen> EveryScreen(const Screen& primary) {
  std::vector<Screen> screens{primary};
  for (GdkMonitor* monitor : Monitors()) {
    if (monitor == primary.monitor) continue;
    Screen screen = primary;
    screen.monitor = monitor;
    screen.bounds = MonitorBounds(monitor);
    screen.scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    if (!screen.bounds.Empty()) screens.push_back(screen);
  }
  return screens;
}

std::vector<GdkMonitor*> Monitors() {
  GdkDisplay* display = gdk_display_get_default();
  std::vector<GdkMonitor*> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    monitors.push_back(gdk_display_get_monitor(display, i));
  }
  return monitors;
}

Rect MonitorBounds(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

int MonitorIndex(GdkMonitor* monitor) {
  const std::vector<GdkMonitor*> monitors = Monitors();
  for (size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i] == monitor) return static_cast<int>(i);
  }
  return -1;
}

bool DisplayIsX11() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

std::string DisplayName() {
  GdkDisplay* display = gdk_display_get_default();
  std::string name = display != nullptr ? gdk_display_get_name(display) : "";
  if (DisplayIsX11()) {
    const size_t colon = name.rfind(':');
    const size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos) {
      name.erase(dot);
    }
  }
  return name;
}

}  // namespace mozaru::platform
