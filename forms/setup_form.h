#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <string>

#include "platform/i18n.h"

namespace mozaru::setup {

// The application title: the caption of every message box. Marked for
// translation; _() it where it is shown.
inline constexpr const char* kApplicationTitle = N_("Mozaru Saver Setup");

// The installer's one window: a short greeting and two buttons. Its
// handlers translate a click into one call and close the window, which ends
// the program.
class TForm1 : public Gtk::Window {
 public:
  TForm1();

  // 1 once an installation failed, else 0: the program's exit code.
  int exit_code() const { return exit_code_; }

 private:
  void FormCreate();
  void ButtonInstClick();
  void ButtonCancelClick();
  bool on_delete_event(GdkEventAny* event) override;

  // A modal box with the application title as caption and one OK button;
  // returns when the user has acknowledged it.
  void ShowMessage(const Glib::ustring& text);
  // Puts the xscreensaver module beside the installed saver and registers
  // it with the screen-saver programs the user has.
  void RegisterModule(const std::string& target_folder);
  void InstallIdleLauncher(const std::string& target_folder);
  // Hands ReadMe.txt to the desktop's default application for it.
  void OpenReadMe();

  std::string installer_folder_;
  // Set while an installation and its message run, so that neither a second
  // click nor the close box can cut in.
  bool busy_ = false;
  int exit_code_ = 0;

  Gtk::Fixed layout_;
  Gtk::Label Label1;
  Gtk::Button ButtonInst;
  Gtk::Button ButtonCancel;
};

}  // namespace mozaru::setup
