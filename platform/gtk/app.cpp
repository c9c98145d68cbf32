#include "platform/gtk/app.h"

#include <gdkmm/display.h>
#include <giomm/appinfo.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>
#include <gtkmm/window.h>

namespace mozaru::platform {

Glib::RefPtr<Gtk::Application> CreateApplication(const std::string& title) {
  // Making the application opens the display.
  PrepareToolkit();
  // GLib warns on stderr when the name is set a second time, and the saver
  // sets it itself before it looks at its arguments.
  if (Glib::get_application_name() != title) {
    Glib::set_application_name(title);
  }
  Glib::RefPtr<Gtk::Application> application =
      Gtk::Application::create(Glib::ustring(), Gio::APPLICATION_NON_UNIQUE);
  // The dialogs and their message boxes show the saver's icon from the
  // desktop's icon theme, where the package installs it.
  Gtk::Window::set_default_icon_name(kIconName);
  return application;
}

Status OpenWithDefaultApplication(const std::string& path) {
  try {
    if (!Gio::AppInfo::launch_default_for_uri(
            Glib::filename_to_uri(path),
            Gdk::Display::get_default()->get_app_launch_context())) {
      return Error{"no application opens " + path};
    }
  } catch (const Glib::Error& error) {
    return Error{error.what()};
  }
  return {};
}

}  // namespace mozaru::platform
