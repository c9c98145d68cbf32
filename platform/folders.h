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

// The XDG data home: "$XDG_DATA_HOME" when it is absolute, else
// "$HOME/.local/share"; empty without a usable value. Desktop entries live
// in its applications/ folder.
std::optional<std::string> DataHome(const char* xdg_data_home,
                                    const char* home);

// The user's home folder: HOME when it is absolute, else the one in the
// password database, as the desktop's own libraries find it.
std::optional<std::string> HomeFromEnvironment();

// DataHome() for this process's environment.
std::optional<std::string> DataHomeFromEnvironment();

// True when `program` is an executable file in one of PATH's folders.
bool IsOnPath(const std::string& program);

// TargetFolder() for this process's environment; a missing HOME falls back
// to the home folder in the password database, as the desktop's own
// libraries do.
std::optional<std::string> TargetFolderFromEnvironment();

}  // namespace mozaru::setup
