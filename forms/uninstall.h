#pragma once

#include <string>
#include <vector>

#include "forms/registration.h"

namespace mozaru::setup {

// `MozaruSaverSetUp --uninstall`: takes out the registrations, then the
// saver and the module from `target_folder`. The data folder stays: it holds
// the user's settings, idioms and pictures, which only the user may throw
// away, and the last note says so and where it is. When none of the
// programs was there, the first note, a problem, says that nothing was
// installed in `target_folder`; entries in xscreensaver's list that run the
// module from elsewhere are named, and left.
std::vector<Note> Uninstall(const RegistrationPlaces& places,
                            const std::string& target_folder);

}  // namespace mozaru::setup
