#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/settings.h"

namespace mozaru::tool {

// Where a session looks for the idle launcher's autostart entry: the
// user's folder first, whose entry replaces the system's of the same name,
// then the system's folders in order.
struct AutostartPlaces {
  std::optional<std::string> user_folder;
  std::vector<std::string> system_folders;
};
AutostartPlaces AutostartPlacesFromEnvironment();

// `mozaru check`'s lines on the idle launcher: whether it starts the saver
// by itself and, if not, why not (no entry, Hidden=,
// X-GNOME-Autostart-enabled=, a command line it refuses, [Idle] Start=0);
// which entry is in force; the wait and where it comes from; and, on GNOME
// (a blank delay given), how long the puzzle shows before GNOME blanks the
// screen.
void ReportIdleLauncher(const AutostartPlaces& places,
                        const SettingsValues& settings,
                        std::optional<uint32_t> gnome_blank_delay_s,
                        std::ostream& out);

}  // namespace mozaru::tool
