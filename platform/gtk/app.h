#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"

namespace mozaru::platform {

// Settings every program needs before GTK opens the display; the programs
// that open it without an application object call this first.
void PrepareToolkit();

// The application object: its title names the program in message boxes.
// Not unique, so that the saver, the preview and the dialog may run at once.
Glib::RefPtr<Gtk::Application> CreateApplication(const std::string& title);

// The standard error box: a stop icon, one OK button, the application title
// as caption and the message with a full stop.
void ShowErrorBox(Gtk::Window* parent, const std::string& message);

// A modal message box with one OK button and the application title.
void ShowMessageBox(Gtk::Window* parent, const std::string& message);

// Errors raised inside event handlers go to the error box and the program
// goes on.
void ReportHandlerErrorsInErrorBox();

// Calls `on_signal` on the main loop when SIGTERM or SIGINT arrives, which is
// how screen-saver hosts stop a saver. A signal that comes before the loop
// runs waits for it.
void OnTerminationSignal(std::function<void()> on_signal);

// Until OnTerminationSignal takes over (or DefaultTerminationSignals), SIGTERM
// and SIGINT end the program on the spot with exit code 0. For the start of
// a program that has shown and changed nothing yet: there is nothing to undo
// then, and a host that stops it must not wait for it to finish loading.
void EndAtOnceOnTerminationSignal();

// SIGTERM and SIGINT take their default action again.
void DefaultTerminationSignals();

// The monitor the saver draws on: the primary monitor, else the first
// (Wayland names no primary). Its place and size, and the screen's pixels
// per inch (96 when the desktop sets none).
struct Screen {
  GdkMonitor* monitor = nullptr;
  Rect bounds;
  int pixels_per_inch = 96;
};
Screen PrimaryScreen();

// The monitors of the default display, in the display's order.
std::vector<GdkMonitor*> Monitors();
// A monitor's place and size in the display's coordinates.
Rect MonitorBounds(GdkMonitor* monitor);
// Its position in Monitors(), for gtk_window_fullscreen_on_monitor; -1 when
// the display no longer has it.
int MonitorIndex(GdkMonitor* monitor);

// Whether the default display is an X11 one (Xwayland included).
bool DisplayIsX11();
// The default display's name with an X screen number dropped (":1.0" and
// ":1" are one display): ":1", "wayland-1".
std::string DisplayName();

// Opens the default display on GTK's X11 backend only, for the modes that
// need X11 window ids; before CreateApplication, which opens the display
// on any backend. Says why it could not.
Status OpenX11Display();

// Opens a file with the desktop's default application for its type, never
// through a shell command line. Gives the reason when it cannot.
Status OpenWithDefaultApplication(const std::string& path);

}  // namespace mozaru::platform
