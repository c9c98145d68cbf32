#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mozaru {

// What the settings dialog and `mozaru check` tell the user about who
// starts the saver after the wait, and for how long it shows where GNOME
// blanks the screen by itself.

// "45 s", "5 min", "1 min 30 s".
std::string FormatDuration(uint32_t seconds);

// What runs in the session besides the launcher.
struct IdleHosts {
  bool xscreensaver = false;
  bool mate_screensaver = false;
  // org.gnome.desktop.session idle-delay in seconds, 0 for never, nullopt
  // outside GNOME.
  std::optional<uint32_t> gnome_blank_delay_s;
};

// One or two sentences, or "" when there is nothing to add: a host daemon
// starts the saver itself and owns the wait; GNOME blanks the screen a
// while after the puzzle starts; the puzzle does not start by itself.
std::string IdleNote(const IdleHosts& hosts, int wait_s, bool start);

}  // namespace mozaru
