#pragma once

#include <optional>
#include <string>

namespace mozaru::setup {

// The folder of the running installer, links resolved, with a trailing '/'.
// The delivery (the saver, ReadMe.txt, MozaruData) lies beside the
// installer, wherever the user unpacked it.
std::string InstallerFolder();

// Where the saver is installed, without a trailing '/':
// "$XDG_DATA_HOME/mozaru-saver", or "$HOME/.local/share/mozaru-saver" when
// XDG_DATA_HOME is unset, empty or relative (the base-directory rules say a
// relative value is to be ignored). Either argument may be null, standing for
// an unset variable. Without any usable value there is no place to install
// to, and the result is empty.
std::optional<std::string> TargetFolder(const char* xdg_data_home,
                                        const char* home);

// TargetFolder() for this process's environment; a missing HOME falls back
// to the home folder in the password database, as the desktop's own
// libraries do.
std::optional<std::string> TargetFolderFromEnvironment();

}  // namespace mozaru::setup
