#pragma once

#include <gtkmm/application.h>

#include <string>

#include "base/result.h"
#include "platform/gtk/display.h"
#include "platform/gtk/icon_name.h"
#include "platform/gtk/message_box.h"

// The dialogs' toolkit: gtkmm's application object and desktop services.
namespace mozaru::platform {

// The application object: its title names the program in message boxes.
// Not unique, so that the saver, the preview and the dialog may run at once.
// Making it opens the display.
Glib::RefPtr<Gtk::Application> CreateApplication(const std::string& title);

// Opens a file with the desktop's default application for its type, never
// through a shell command line. Gives the reason when it cannot.
Status OpenWithDefaultApplication(const std::string& path);

}  // namespace mozaru::platform
