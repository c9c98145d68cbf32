#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace mozaru::platform {

// The folder of the running program, links resolved, with a trailing '/'.
std::string ProgramFolder();

// Where the saver's files are, as every program of the saver (the saver,
// its settings dialog, the module and the command line) finds them.
//
// A program in a folder of the user's own (the per-user install, an
// unpacked delivery) keeps everything in MozaruData/ beside it. A program
// installed for the whole system (under /usr) cannot write there, so each
// user's Data.ini, jukugo.txt and own pictures live in
// ${XDG_CONFIG_HOME:-~/.config}/mozaru-saver/, and the pictures the package
// ships are used wherever the user has not put a picture of the same name.
struct DataFolders {
  std::string data;              // Data.ini, jukugo.txt, own pictures; '/'
  std::string shipped_pictures;  // the pictures that came with it; '/'
  // The data folder is made when the settings are first saved: a system
  // install's folder does not exist before. MozaruData/ is never made,
  // since it is missing only where the install is broken.
  bool make_when_saving = false;
};

// Everything in `folder` (which ends with '/'): an install's MozaruData/,
// or the folder the command line was given.
DataFolders DataFoldersIn(std::string folder);

// The folders of a program in `program_folder` (ending with '/'), with the
// environment's XDG_CONFIG_HOME (null when unset) and the user's home
// folder; `system_pictures` is where a system install ships its pictures.
// XDG_CONFIG_HOME counts only when it is absolute, as the base-directory
// rules ask. Without either, a system install reads the shipped folder,
// where nothing can be saved.
DataFolders DataFoldersFor(const std::string& program_folder,
                           const char* xdg_config_home,
                           const std::optional<std::string>& home,
                           const std::string& system_pictures);

// DataFoldersFor() of the running program and this process's environment.
DataFolders ProgramDataFolders();

// ProgramDataFolders().data: the folder of Data.ini and jukugo.txt.
std::string DataFolder();

// The picture `name`: the user's own in the data folder when there is one,
// else the one shipped.
std::string PicturePath(const DataFolders& folders, const std::string& name);

// Makes the data folder before the settings are saved into it, where the
// folders say so; a folder that is already there is fine. Root makes none
// in a place of another user's (see WritesForAnotherUser).
Status PrepareDataFolder(const DataFolders& folders);

// True when the running program was installed for the whole system.
bool IsSystemInstall(const std::string& program_folder);

// The settings dialog's program and the xscreensaver module of the running
// program's install: beside the program in the user's own folder, in the
// system's program folders (libexec) for a system install.
std::string SettingsProgramPath();
std::string ModuleProgramPath();

}  // namespace mozaru::platform
