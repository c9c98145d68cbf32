#pragma once

#include <gdk/gdk.h>

#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"

// The display and its monitors, on GDK alone: what every program with a GDK
// window needs. The dialogs' toolkit is in platform/gtk/app.h; the
// full-screen saver does without it.
namespace mozaru::platform {

// Settings every program needs before the display opens.
void PrepareToolkit();

// Opens the default display on whatever backend the session offers
// (Wayland, else X11). Says why it could not.
Status OpenDisplay();

// Opens the default display on GDK's X11 backend only, for the modes that
// need X11 window ids. Says why it could not.
Status OpenX11Display();

// The monitor the saver draws on: the primary monitor, else the first
// (Wayland names no primary). Its place and size, and the screen's pixels
// per inch (96 when the desktop sets none), both in the desktop's logical
// pixels, and the device pixels it draws for each of them. A display
// without any monitor has none to give.
struct Screen {
  GdkMonitor* monitor = nullptr;
  Rect bounds;
  int pixels_per_inch = 96;
  int scale = 1;
};
Result<Screen> PrimaryScreen();
// Every monitor as a screen at the primary one's resolution, the primary
// first.
std::vector<Screen> EveryScreen(const Screen& primary);

// The monitors of the default display, in the display's order.
std::vector<GdkMonitor*> Monitors();
// A monitor's place and size in the display's coordinates.
Rect MonitorBounds(GdkMonitor* monitor);
// Its position in Monitors(), for a fullscreen request on it; -1 when the
// display no longer has it.
int MonitorIndex(GdkMonitor* monitor);

// Sets GDK's event handler for a program that handles its windows' events
// itself. The handler stays when a message box opens the toolkit later
// (which would take it over); it passes what it does not handle to
// PassToToolkit (platform/gtk/message_box.h).
void SetEventHandler(GdkEventFunc handler, gpointer data);
// Sets it once more, after the toolkit took it.
void RestoreEventHandler();

// Whether the default display is an X11 one (Xwayland included).
bool DisplayIsX11();
// The default display's name with an X screen number dropped (":1.0" and
// ":1" are one display): ":1", "wayland-1".
std::string DisplayName();

}  // namespace mozaru::platform
