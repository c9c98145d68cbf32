/*
 * Asks the X display, the session bus and the environment which screen savers run and gathers the
 * answers in an IdleHosts.
 */
#include "forms/idle_hosts.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/idle/gnome_idle.h"
#include "platform/idle/session_bus.h"
#include "platform/idle/x_idle.h"

namespace mozaru {

bool XscreensaverRunsInSession() {
  const Result<std::unique_ptr<platform::idle::XIdle>> x =
      platform::idle::XIdle::Connect();
  // No X connection counts as no xscreensaver.
  return x && (*x)->XscreensaverRuns();
}

IdleHosts SessionIdleHosts() {
  IdleHosts hosts;
  hosts.xscreensaver = XscreensaverRunsInSession();
  // Without a bus the field keeps its default.
  if (const Result<std::unique_ptr<platform::idle::Bus>> bus =
          platform::idle::Bus::Connect(platform::idle::Bus::Kind::kSession)) {
    hosts.mate_screensaver = platform::idle::MateScreensaverRuns(bus->get());
  }
  // GNOME's delay counts only where GNOME blanks the screen.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // The variable may be a colon-separated list such as "ubuntu:GNOME", so it is searched, not
  // compared.
  if (desktop != nullptr &&
      std::string_view(desktop).find("GNOME") != std::string_view::npos) {
    hosts.gnome_blank_delay_s = platform::idle::GnomeIdleDelay();
  }
  return hosts;
}

}  // namespace mozaru
