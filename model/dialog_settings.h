#pragma once

#include <optional>
#include <string>

namespace mozaru {

// What the settings dialog shows: the track bar's position (0 to 4, from
// 500 ms to 1500 ms) and its two check boxes.
struct DialogSettings {
  int position = 2;
  bool colour_by_idiom = false;
  bool only_user_idioms = false;

  bool operator==(const DialogSettings&) const = default;
};

// Reads Data.ini at `settings_path`. A missing file or value gives that
// value's default; should reading fail in any other way, the dialog starts
// from the defaults (position 2, both boxes clear) without a word.
DialogSettings LoadDialogSettings(const std::string& settings_path);

// Writes all three values in the file's order; the result is the message of
// the first write that failed.
std::optional<std::string> SaveDialogSettings(const std::string& settings_path,
                                              const DialogSettings& settings);

}  // namespace mozaru
