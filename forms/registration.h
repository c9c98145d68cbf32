#pragma once

#include <string>
#include <vector>

namespace mozaru::setup {

// Where the screen-saver programs keep what the installer registers, and
// which of them this system has.
struct RegistrationPlaces {
  std::string home;       // ~/.xscreensaver lives here
  std::string data_home;  // applications/screensavers/ lies below it
  std::string app_defaults = "/etc/X11/app-defaults/XScreenSaver";
  // The daemons are installed: a preferences file or a theme entry that the
  // user does not have yet is made only for a program that will read it.
  bool has_xscreensaver = false;
  bool has_mate_screensaver = false;
};

// The places of this process's user; empty fields when there is no home.
RegistrationPlaces RegistrationPlacesFromEnvironment();

// What the installer did, or why it left something alone. Problems never
// fail the installation: the saver is installed, and the user can still
// pick the module by hand.
struct Note {
  enum class Kind { kDone, kProblem };
  Kind kind = Kind::kDone;
  std::string text;
};

// Registers the installed module at `module_path` with xscreensaver (its
// programs: list in ~/.xscreensaver) and with the MATE screen saver (a theme
// entry in the data home). A file that is a link, or that cannot be read as
// what it should be, is left as it is, with a note that says so.
std::vector<Note> RegisterModule(const RegistrationPlaces& places,
                                 const std::string& module_path);

// Takes the registrations out again, every other byte of the files kept.
// A ~/.xscreensaver that the installer made and that nobody changed since
// goes as a whole.
std::vector<Note> UnregisterModule(const RegistrationPlaces& places,
                                   const std::string& module_path);

}  // namespace mozaru::setup
