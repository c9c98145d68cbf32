#pragma once

#include <gtkmm/window.h>

namespace mozaru::platform {

// The X window the desktop calls active (_NET_ACTIVE_WINDOW on the root
// window), or 0 when there is none, it no longer exists, or the display is
// not X11.
unsigned long ActiveWindow();

// Makes a window of another program the owner of `window`, which must be
// realized: the window manager keeps ours in front of it and, with the
// modal hint, treats ours as modal for it. X11 offers no way to disable
// another program's window, so that is as far as ownership goes. Returns
// false, and changes nothing, when `owner` is 0 or does not exist.
bool SetForeignOwner(Gtk::Window& window, unsigned long owner);

}  // namespace mozaru::platform
