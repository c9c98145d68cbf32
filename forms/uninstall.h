#pragma once

#include <string>
#include <vector>

#include "forms/registration.h"

namespace mozaru::setup {

// `MozaruSaverSetUp --uninstall`: takes out the registrations, then the
// saver and the module from `target_folder`. The data folder stays: it holds
// the user's settings, idioms and pictures, which only the user may throw
// away, and the last note says so and where it is.
std::vector<Note> Uninstall(const RegistrationPlaces& places,
                            const std::string& target_folder);

}  // namespace mozaru::setup
