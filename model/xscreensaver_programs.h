#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace mozaru {

// The text of xscreensaver's preferences file (~/.xscreensaver) and of its
// app-defaults, as far as the installer touches it: the `programs:` list,
// one X resource whose entries end with a literal "\n" and whose physical
// lines end with a backslash that continues the value. Bytes in, bytes out:
// every byte outside the edited entry stays as it was.
//
// An entry is `[-] [VISUAL:] ["Name"] program args`; a leading '-' disables
// it without removing it, and xscreensaver-command -select counts every
// entry, disabled ones too, from 1.

// The program name of the module. An entry whose program is an absolute
// path ending in "/mozaru-saver/" + kModuleProgram is one an installer made;
// one elsewhere is a build that the user listed themselves.
inline constexpr std::string_view kModuleProgram = "mozaru-xscreensaver";

enum class ProgramsChange {
  kNone,     // the entry was already there (install) or absent (uninstall)
  kAdded,    // our entry was appended
  kMoved,    // an entry of an earlier install now names the new path
  kRemoved,  // our entries were taken out
};

struct ProgramsEdit {
  std::string text;
  ProgramsChange change = ProgramsChange::kNone;
};

// True when xscreensaver can run `module_path` from its list as one word:
// it splits a command at blanks and hands one with quotes or other shell
// characters to /bin/sh, so only an absolute path without them is written.
bool IsListablePath(std::string_view module_path);

// Adds our entry, enabled and last, so that no stock entry changes its
// number; it is called "Mozaru Saver", or "Mozaru Saver 2" and so on when
// an entry has that name already. A list that already names `module_path`
// is left as it is (a disabled entry stays disabled: that was the user's
// choice); when `module_path` is an install's, an entry of an earlier
// install at another path is pointed at it, while an entry for a build of
// the user's own is left exactly as it is. A file with no `programs:` at all
// gets one before its first line made of the stock list from `app_defaults`
// plus ours, because xscreensaver would otherwise run only what the list
// names. Fails, and the caller leaves the file alone, when the
// text holds a NUL byte, names `programs:` twice, has no list and no stock
// list is known, or when an entry cannot be edited without touching others.
Result<ProgramsEdit> AddModuleEntry(
    std::string_view file, std::string_view module_path,
    std::optional<std::string_view> app_defaults);

// Takes out what AddModuleEntry added for `module_path`: its entries as it
// writes them (enabled or not), byte for byte where they still stand as
// written, else with the lines that held only them; and the stock list it
// put before a file without a list, as long as that list is unchanged
// (`app_defaults` gives it). An entry of the user's for the module, with a
// name or options of their own, stays; so does everything else.
Result<ProgramsEdit> RemoveModuleEntry(
    std::string_view file, std::string_view module_path,
    std::optional<std::string_view> app_defaults = std::nullopt);

// Whether an entry of the list runs `module_path`.
bool ListsModule(std::string_view file, std::string_view module_path);

// The preferences file the installer writes for a user who has none: the
// stock `timeout:` and `programs:` of the app-defaults, copied as they are,
// plus our entry. Fails when the app-defaults have no programs list.
Result<std::string> NewPreferences(std::string_view app_defaults,
                                   std::string_view module_path);

// True when `file` is exactly what NewPreferences() writes, less our entry:
// a file the installer made and nobody changed since, which uninstalling
// may remove.
bool IsUnchangedNewPreferences(std::string_view file,
                               std::string_view app_defaults);

// The programs of the entries that run the module from anywhere but
// `module_path` (another install, or a build of the user's), in list order.
std::vector<std::string> OtherModuleEntries(std::string_view file,
                                            std::string_view module_path);

}  // namespace mozaru
