#pragma once

#include "model/idle_note.h"

namespace mozaru {

// Whether xscreensaver's daemon runs on this session's X display.
bool XscreensaverRunsInSession();

// The screen-saver daemons that run in this session and, in a GNOME
// session, GNOME's blank delay. Each question waits at most a second.
IdleHosts SessionIdleHosts();

}  // namespace mozaru
