#pragma once

#include <string>
#include <string_view>

namespace mozaru {

// The MATE screen saver's theme entry for the module: a desktop entry in the
// Screensaver category, found under applications/screensavers/ in the XDG
// data folders. mate-screensaver runs a theme only when its program lies in
// its own saver folder, so the entry names the module there, where one
// command with root rights links it to the installed one; TryExec keeps the
// theme out of the preferences' list until that link exists, so the list
// never offers a saver that would leave the screen black.
inline constexpr std::string_view kMateThemeFolder =
    "applications/screensavers";
inline constexpr std::string_view kMateThemeName = "mozaru-saver.desktop";
inline constexpr std::string_view kMateSaverPath =
    "/usr/libexec/xscreensaver/mozaru-xscreensaver";

std::string MateThemeEntry();

// True for a desktop entry whose Exec runs a program called
// mozaru-xscreensaver: ours, even after the user changed its name.
bool IsMateThemeEntry(std::string_view text);

}  // namespace mozaru
