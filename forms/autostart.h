#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "forms/registration.h"
#include "model/idle_autostart.h"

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

// The system's autostart folders, most important first:
// "$XDG_CONFIG_DIRS" split at ':' (its relative parts left out), else
// /etc/xdg, each with "/autostart". `xdg_config_dirs` may be null.
std::vector<std::string> SystemAutostartFolders(const char* xdg_config_dirs);

// The autostart entry for the launcher at `program`, without a wait of its
// own: the launcher takes it from Data.ini. A path that is not UTF-8 cannot
// stand in a desktop entry, and one with a control character is refused
// too.
Result<std::string> IdleAutostartEntry(const std::string& program);

// What the entry's text says of the launcher: nullopt when it is no desktop
// entry or does not run mozaru-idle.
std::optional<IdleAutostart> ReadIdleAutostartText(std::string_view text);

struct IdleInstall {
  std::vector<Note> notes;
  // The entry could not name the installed launcher (a path that is not
  // UTF-8): the launcher would never start, which the installer's exit
  // status says.
  bool entry_refused = false;
};

// Copies the idle launcher from the delivery beside the installed saver
// (replacing an earlier one) and writes its autostart entry when there is
// none: an entry for this launcher that is there already is kept as it is,
// with any wait the user gave it and switched off if the user switched it
// off. Another entry at the path, the user's own for another mozaru-idle
// included, is left alone, with a note.
IdleInstall InstallIdleLauncher(const std::string& installer_folder,
                                const std::string& target_folder,
                                const std::string& autostart_folder);

// Removes the launcher and its autostart entry, the entry only when its
// Exec runs the launcher in `target_folder`; any other entry at the path
// stays, and a note names it.
std::vector<Note> UninstallIdleLauncher(const std::string& target_folder,
                                        const std::string& autostart_folder);

}  // namespace mozaru::setup
