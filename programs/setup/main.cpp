// The installer: one window that copies the saver into the user's data
// folder. It reads no command-line arguments.
#include <giomm/application.h>
#include <glibmm/miscutils.h>
#include <gtkmm/application.h>

#include "forms/setup_form.h"

int main() {
  Glib::set_application_name(mozaru::setup::kApplicationTitle);
  // Non-unique: a second installer started by a double click is a program
  // of its own, not a request to an installer already running.
  auto application =
      Gtk::Application::create(Glib::ustring(), Gio::APPLICATION_NON_UNIQUE);
  mozaru::setup::TForm1 Form1;
  return application->run(Form1);
}
