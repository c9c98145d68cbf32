#include "forms/dialog_style.h"

#include <gdkmm/screen.h>
#include <glibmm/error.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace mozaru {

Status AddDialogStyle(const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  // gtkmm's only way to say that the sheet does not parse is to throw.
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& error) {
    return Error{"the window's style was refused: " + error.what()};
  }
  Gtk::StyleContext::add_provider_for_screen(
      Gdk::Screen::get_default(), provider,
      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return {};
}

}  // namespace mozaru
