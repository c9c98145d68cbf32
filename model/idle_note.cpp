#include "model/idle_note.h"

#include <string>

#include "model/idle_rules.h"

namespace mozaru {

MarkedText FormatDuration(uint32_t seconds) {
  const std::string minutes = std::to_string(seconds / 60);
  const std::string rest = std::to_string(seconds % 60);
  // TRANSLATORS: a length of time in seconds, as in “45 s”.
  if (seconds < 60) return {N_("%s s"), {rest}};
  // TRANSLATORS: a length of time in whole minutes, as in “5 min”.
  if (seconds % 60 == 0) return {N_("%s min"), {minutes}};
  // TRANSLATORS: a length of time in minutes and seconds, as in
  // “1 min 30 s”.
  return {N_("%s min %s s"), {minutes, rest}};
}

IdleNoteText IdleNote(const IdleHosts& hosts, int wait_s, bool start) {
  // The launcher leaves the screen to a daemon that does the job.
  if (hosts.xscreensaver) {
    return {N_("The xscreensaver daemon runs in this session: it starts the "
               "saver and owns the wait (xscreensaver-settings)."),
            {}};
  }
  if (hosts.mate_screensaver) {
    return {N_("The MATE screen saver runs in this session: it starts the "
               "saver and owns the wait (Control Center, Screensaver)."),
            {}};
  }
  if (!start) return {N_("The puzzle does not start by itself."), {}};
  if (!hosts.gnome_blank_delay_s) return {};
  const uint32_t delay = *hosts.gnome_blank_delay_s;
  if (delay == 0) {
    return {N_("GNOME never blanks the screen: the puzzle shows until the "
               "computer is used again."),
            {}};
  }
  const idle::StartTime at = idle::StartAfter(wait_s, delay);
  const uint32_t start_s = at.idle_ms / 1000;
  if (start_s >= delay) {
    // TRANSLATORS: %s is how long the computer is idle before GNOME blanks
    // the screen, as in “10 min”.
    return {N_("GNOME blanks the screen after %s, before the puzzle could "
               "show."),
            {FormatDuration(delay)}};
  }
  const MarkedText shows = FormatDuration(delay - start_s);
  if (at.before_blank) {
    // TRANSLATORS: the three %s are, in this order, GNOME's blank delay,
    // when the puzzle starts instead of after the wait, and how long it
    // shows; the translation keeps them in this order.
    return {N_("GNOME blanks the screen after %s, not later than the wait: "
               "the puzzle starts after %s instead and shows for %s."),
            {FormatDuration(delay), FormatDuration(start_s), shows}};
  }
  // TRANSLATORS: the two %s are, in this order, GNOME's blank delay and how
  // long the puzzle shows before the screen goes blank.
  return {N_("GNOME blanks the screen after %s: the puzzle shows for %s "
             "before that."),
          {FormatDuration(delay), shows}};
}

}  // namespace mozaru
