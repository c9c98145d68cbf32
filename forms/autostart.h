#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "forms/registration.h"

namespace mozaru::setup {

// The idle launcher, installed beside the saver.
inline constexpr const char* kIdleName = "mozaru-idle";

// The XDG autostart folder: "$XDG_CONFIG_HOME/autostart" when that is
// absolute, else "$HOME/.config/autostart"; nullopt without a usable value.
// Either argument may be null, standing for an unset variable.
std::optional<std::string> AutostartFolder(const char* xdg_config_home,
                                           const char* home);
// AutostartFolder() for this process's environment, the home folder from
// the password database when HOME is unusable.
std::optional<std::string> AutostartFolderFromEnvironment();

// Copies the idle launcher from the delivery beside the installed saver
// (replacing an earlier one) and writes its autostart entry when there is
// none: an entry of ours that is there already is kept as it is, with the
// wait the user gave it and switched off if the user switched it off.
// Something else at the entry's path is left alone, with a note.
std::vector<Note> InstallIdleLauncher(const std::string& installer_folder,
                                      const std::string& target_folder,
                                      const std::string& autostart_folder);

// Removes the autostart entry when it is ours, and the launcher.
std::vector<Note> UninstallIdleLauncher(const std::string& target_folder,
                                        const std::string& autostart_folder);

}  // namespace mozaru::setup
