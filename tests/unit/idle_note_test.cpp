// The idle note as `mozaru check` says it in English and as the dialog
// shows it in Japanese (this program runs under ja_JP.UTF-8 with the
// build's catalogues).
#include "model/idle_note.h"

#include <gtest/gtest.h>

#include "forms/idle_note_text.h"

namespace mozaru {
namespace {

// Each row gives the note one set of hosts, a wait in seconds and the Start switch, and pins the
// whole English sentence. The saver shows from its start until GNOME's blank: with a blank at 600
// s and a wait of 270 s, 600 - 270 = 330 s, said as 5 min 30 s.
TEST(IdleNoteTest, SaysWhoStartsTheSaverAndForHowLongItShows) {
  const IdleHosts nothing;
  IdleHosts xscreensaver;
  xscreensaver.xscreensaver = true;
  IdleHosts mate;
  mate.mate_screensaver = true;
  const IdleHosts gnome{.gnome_blank_delay_s = 600};
  // A delay of 0 is not the same as an unset one: 0 says that GNOME never blanks and has its own
  // sentence, while the unset delay in nothing yields an empty note.
  const IdleHosts gnome_never{.gnome_blank_delay_s = 0};
  const IdleHosts gnome_short{.gnome_blank_delay_s = 60};
  struct Case {
    const char* name;
    IdleHosts hosts;
    int wait_s;
    bool start;
    const char* note;
  };
  // Where the wait is not shorter than the blank, the start moves to a minute before it, but not
  // under 30 s: a blank at 600 s gives 540 s, and one at 60 s gives 30 s. With a blank at 20 s
  // even that start comes too late, so the note says that the puzzle cannot show.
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
      {"before the earliest start",
       {.gnome_blank_delay_s = 20},
       300,
       true,
       "GNOME blanks the screen after 20 s, before the puzzle could show."},
      {"GNOME never blanks", gnome_never, 300, true,
       "GNOME never blanks the screen: the puzzle shows until the computer is "
       "used again."},
  };
  for (const Case& c : cases) {
    // InEnglish keeps the expected texts in English although the program runs under a Japanese
    // locale.
    EXPECT_EQ(InEnglish(IdleNote(c.hosts, c.wait_s, c.start)), c.note)
        << c.name;
  }
}

TEST(IdleNoteTest, ShowsInTheUsersLanguage) {
  const IdleHosts gnome{.gnome_blank_delay_s = 600};
  struct Case {
    const char* name;
    IdleHosts hosts;
    int wait_s;
    const char* note;
  };
  const Case cases[] = {
      // gettext would give the catalogue's header for an empty text.
      {"nothing to say", {}, 300, ""},
      {"before GNOME's blank", gnome, 270,
       "GNOME は10分後に画面を消します。パズルはその前に5分30秒間表示されま"
       "す。"},
      {"GNOME blanks first", gnome, 900,
       "GNOME は待ち時間以内の10分後に画面を消すので、パズルは代わりに9分後に"
       "起動して1分間表示されます。"},
      {"before the puzzle could show",
       {.gnome_blank_delay_s = 20},
       300,
       "GNOME は20秒後に画面を消すので、パズルは表示されません。"},
  };
  for (const Case& c : cases) {
    // Start is fixed at true here, so these rows depend on the hosts and the wait alone.
    EXPECT_EQ(Translated(IdleNote(c.hosts, c.wait_s, true)), c.note) << c.name;
  }
}

}  // namespace
}  // namespace mozaru
