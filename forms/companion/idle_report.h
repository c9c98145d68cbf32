#pragma once

#include <cstdint>
#include <functional>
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
// X-GNOME-Autostart-enabled=, a command line it refuses, a program that is
// not there, [Idle] Start=0);
// which entry is in force; the wait and where it comes from; and, on GNOME
// (a blank delay given), how long the puzzle shows before GNOME blanks the
// screen.
// Whether the program an entry runs is there: a path that can be run, or
// a name found on PATH.
bool ProgramIsThere(const std::string& program);

void ReportIdleLauncher(
    const AutostartPlaces& places, const SettingsValues& settings,
    std::optional<uint32_t> gnome_blank_delay_s, std::ostream& out,
    const std::function<bool(const std::string&)>& program_is_there =
        ProgramIsThere);

}  // namespace mozaru::tool
