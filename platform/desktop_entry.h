#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace mozaru::platform {

// Desktop entries (autostart entries among them) read and written by GLib's
// key-file reader and shell-word parser, so that quoting, escapes, '%'
// field codes, Hidden and X-GNOME-Autostart-enabled mean here what they
// mean to the desktops that run the entries.

// What a desktop entry's [Desktop Entry] group says about starting it.
struct DesktopEntry {
  // Exec's words, unquoted, with %% made % and the field codes that stand
  // for files, URLs, the icon, the name or the entry's path left out, as a
  // session's autostart runs it; empty when there is no Exec or it cannot
  // be parsed.
  std::vector<std::string> exec;
  bool hidden = false;  // Hidden=true: the entry counts as deleted
  // X-GNOME-Autostart-enabled=false: GNOME does not start it.
  bool gnome_autostart_disabled = false;
};

// Fails when `text` is no key file or has no [Desktop Entry] group.
Result<DesktopEntry> ParseDesktopEntry(std::string_view text);

// One entry to write. Strings are written with the key file's escapes; the
// command's words are quoted where the rules ask and their '%' doubled.
struct DesktopEntryText {
  std::vector<std::pair<std::string, std::string>> strings;  // key, value
  std::vector<std::string> exec;
  std::vector<std::pair<std::string, bool>> flags;  // key, value
};

// The entry's text: Type=Application, then the strings, Exec and the flags,
// in that order. A key's value that is not UTF-8, as a desktop entry must
// be, is an error saying so.
Result<std::string> FormatDesktopEntry(const DesktopEntryText& entry);

}  // namespace mozaru::platform
