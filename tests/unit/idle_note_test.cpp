#include "model/idle_note.h"

#include <gtest/gtest.h>

namespace mozaru {
namespace {

TEST(IdleNoteTest, SaysWhoStartsTheSaverAndForHowLongItShows) {
  const IdleHosts nothing;
  IdleHosts xscreensaver;
  xscreensaver.xscreensaver = true;
  IdleHosts mate;
  mate.mate_screensaver = true;
  const IdleHosts gnome{.gnome_blank_delay_s = 600};
  const IdleHosts gnome_never{.gnome_blank_delay_s = 0};
  const IdleHosts gnome_short{.gnome_blank_delay_s = 60};
  struct Case {
    const char* name;
    IdleHosts hosts;
    int wait_s;
    bool start;
    const char* note;
  };
  const Case cases[] = {
      {"nothing to say", nothing, 300, true, ""},
      {"not by itself", nothing, 300, false,
       "The puzzle does not start by itself."},
      {"xscreensaver owns the wait, even when off", xscreensaver, 300, false,
       "The xscreensaver daemon runs in this session: it starts the saver "
       "and owns the wait (xscreensaver-settings)."},
      {"MATE", mate, 300, true,
       "The MATE screen saver runs in this session: it starts the saver and "
       "owns the wait (Control Center, Screensaver)."},
      {"before GNOME's blank", gnome, 270, true,
       "GNOME blanks the screen after 10 min: the puzzle shows for 5 min 30 s "
       "before that."},
      {"GNOME blanks first", gnome, 900, true,
       "GNOME blanks the screen after 10 min, not later than the wait: the "
       "puzzle starts after 9 min instead and shows for 1 min."},
      {"a short blank", gnome_short, 300, true,
       "GNOME blanks the screen after 1 min, not later than the wait: the "
       "puzzle starts after 30 s instead and shows for 30 s."},
      {"GNOME never blanks", gnome_never, 300, true,
       "GNOME never blanks the screen: the puzzle shows until the computer is "
       "used again."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IdleNote(c.hosts, c.wait_s, c.start), c.note) << c.name;
  }
}

}  // namespace
}  // namespace mozaru
