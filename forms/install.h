#pragma once

#include <string>

#include "base/result.h"

namespace mozaru::setup {

// The saver's file name, in the delivery and where it is installed.
inline constexpr const char* kSaverName = "もざるセーバー.scr";
// The saver's settings dialog, which the saver runs for its settings
// command lines; it is installed beside the saver, as part of it.
inline constexpr const char* kSettingsName = "mozaru-settings";
// The saver as an xscreensaver module, installed beside it so that it reads
// the same MozaruData.
inline constexpr const char* kModuleName = "mozaru-xscreensaver";
// The folder of the translations beside the programs, and each language's
// catalogue in it (platform::TranslationFolder()).
inline constexpr const char* kLocaleFolder = "locale";
inline constexpr const char* kCatalogueName = "LC_MESSAGES/mozaru-saver.mo";
// The icon theme in the delivery (icons/) and in a data home (icons/ below
// $XDG_DATA_HOME): one folder of each size, with the icon in its apps/.
inline constexpr const char* kIconTheme = "icons/hicolor";
inline constexpr const char* kIconNames[] = {"apps/mozaru-saver.png",
                                             "apps/mozaru-saver.svg"};

// Installs the saver from `installer_folder` (with a trailing '/') into
// `target_folder` (an absolute path, made with its parents when missing):
// the data folder MozaruData, the four background pictures where none of
// that name is yet (a picture the user already has is never replaced, and a
// missing one in the delivery is skipped), then the saver itself with its
// settings program, replacing earlier ones, and last the translations of
// its texts. Only the saver and its settings program decide the result: the
// pictures and the translations are niceties the saver can live without
// (it speaks English without them), the saver is the installation.
// Nothing is undone on failure; an earlier saver is never left broken. The
// error says why the saver could not be installed.
Status Install(const std::string& installer_folder,
               const std::string& target_folder);

// Copies the icon of each size from the delivery into the icon theme of the
// user's data home (`data_home`, absolute), where the menus, the MATE theme
// entry and the dialogs' windows look for it, replacing earlier ones. The
// icon is an extra: what cannot be copied is left out without a word.
void InstallIcon(const std::string& installer_folder,
                 const std::string& data_home);

// Copies the module from the delivery beside the installed saver, replacing
// an earlier one the way the saver is replaced. The target folder must
// exist; Install() makes it.
Status InstallModule(const std::string& installer_folder,
                     const std::string& target_folder);

}  // namespace mozaru::setup
