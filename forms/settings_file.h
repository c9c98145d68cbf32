#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/settings.h"

namespace mozaru {

// Data.ini on disk: the model's settings table read from and written to the
// file. A missing file or value gives that value's default.

// Fails when the file is missing (platform::IsMissing tells that from the
// error) or cannot be read.
Result<SettingsText> ReadSettingsText(const std::string& path);
SettingsValues ReadSettingsFile(const std::string& path);

// Sets one entry and replaces the file in one step, keeping every other byte
// as it was. A link is written through, and a read-only file or folder, a
// file holding a NUL byte or longer than kSettingsFileLimit, or an entry
// that would not stay on its own line are refused; so is, for root, a file
// in a folder of another user's (sudo that kept the user's HOME). The old file
// is left as it was when this fails, and the error is then "<path>
// に書き込めません".
Status WriteSettingValue(const std::string& path, std::string_view section,
                         std::string_view key, std::string_view value);

using SettingWriter =
    std::function<Status(const std::string& path, std::string_view section,
                         std::string_view key, std::string_view value)>;

// Writes each setting of the table on its own, in the table's order, and
// stops at the first failure; the values written before it stay written.
Status SaveSettings(const std::string& path, const SettingsValues& values,
                    const SettingWriter& write = WriteSettingValue);

// The values the settings dialog starts from. Should the file be missing or
// unreadable, it starts from the defaults (the track bar at position 2, the
// boxes of the saver's settings clear) without a word.
SettingsValues LoadDialogSettings(const std::string& settings_path);
// Writes what the dialog shows; `read` is what it started from, which keeps
// what its controls show coarser than the file holds.
Status SaveDialogSettings(const std::string& settings_path,
                          const DialogSettings& shown,
                          const SettingsValues& read);

}  // namespace mozaru
