#include "model/idle_note.h"

#include "model/idle_rules.h"

namespace mozaru {

std::string FormatDuration(uint32_t seconds) {
  const uint32_t minutes = seconds / 60;
  const uint32_t rest = seconds % 60;
  if (minutes == 0) return std::to_string(rest) + " s";
  std::string text = std::to_string(minutes) + " min";
  if (rest != 0) text += " " + std::to_string(rest) + " s";
  return text;
}

std::string IdleNote(const IdleHosts& hosts, int wait_s, bool start) {
  // The launcher leaves the screen to a daemon that does the job.
  if (hosts.xscreensaver) {
    return "The xscreensaver daemon runs in this session: it starts the "
           "saver and owns the wait (xscreensaver-settings).";
  }
  if (hosts.mate_screensaver) {
    return "The MATE screen saver runs in this session: it starts the saver "
           "and owns the wait (Control Center, Screensaver).";
  }
  if (!start) return "The puzzle does not start by itself.";
  if (!hosts.gnome_blank_delay_s) return "";
  const uint32_t delay = *hosts.gnome_blank_delay_s;
  if (delay == 0) {
    return "GNOME never blanks the screen: the puzzle shows until the "
           "computer is used again.";
  }
  const idle::StartTime at = idle::StartAfter(wait_s, delay);
  const uint32_t start_s = at.idle_ms / 1000;
  const std::string blank =
      "GNOME blanks the screen after " + FormatDuration(delay);
  if (start_s >= delay) {
    return blank + ", before the puzzle could show.";
  }
  const std::string shows = FormatDuration(delay - start_s);
  if (at.before_blank) {
    return blank + ", not later than the wait: the puzzle starts after " +
           FormatDuration(start_s) + " instead and shows for " + shows + ".";
  }
  return blank + ": the puzzle shows for " + shows + " before that.";
}

}  // namespace mozaru
