#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text_mark.h"

namespace mozaru {

// What the settings dialog and `mozaru check` tell the user about who
// starts the saver after the wait, and for how long it shows where GNOME
// blanks the screen by itself. The texts are marked for translation and
// carry their numbers apart: the dialog shows them in the user's language,
// `mozaru check` in English.

// "45 s", "5 min", "1 min 30 s": the format and its numbers.
MarkedText FormatDuration(uint32_t seconds);

// What runs in the session besides the launcher.
struct IdleHosts {
  bool xscreensaver = false;
  bool mate_screensaver = false;
  // org.gnome.desktop.session idle-delay in seconds, 0 for never, nullopt
  // outside GNOME.
  std::optional<uint32_t> gnome_blank_delay_s;
};

// One or two sentences whose "%s" places each take a duration, in order.
struct IdleNoteText {
  const char* text = "";  // "" when there is nothing to add
  std::vector<MarkedText> durations;
};

// A host daemon starts the saver itself and owns the wait; GNOME blanks the
// screen a while after the puzzle starts; the puzzle does not start by
// itself; or nothing to add.
IdleNoteText IdleNote(const IdleHosts& hosts, int wait_s, bool start);

}  // namespace mozaru
