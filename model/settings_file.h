#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/engine.h"

namespace mozaru {

// Data.ini in the data folder. Sections and keys are matched without regard
// to case, so a file edited by hand as [timer] still counts.
inline constexpr char kTimerSection[] = "Timer";
inline constexpr char kIntervalKey[] = "Interval";
inline constexpr char kColourSection[] = "ColorSelect";
inline constexpr char kOnlyUserSection[] = "TuikaOnly";
inline constexpr char kFlagKey[] = "Atai";

inline constexpr int32_t kDefaultIntervalMs = 1000;

// The three entries as they stand in the file; a missing file, section or
// key gives an empty text.
struct SettingsText {
  bool found = false;      // the file existed and could be read
  std::string read_error;  // why a file that exists could not be read
  // A NUL byte ends what can be read, and a file holding one is not
  // rewritten: the text after it would be lost.
  bool holds_nul = false;
  std::string interval;
  std::string colour_by_idiom;
  std::string only_user_idioms;
};

// The values with the file's defaults filled in, before the saver's own
// corrections: the settings dialog shows what the file holds.
struct SettingsValues {
  int32_t interval_ms = kDefaultIntervalMs;
  bool colour_by_idiom = false;
  bool only_user_idioms = false;

  bool operator==(const SettingsValues&) const = default;
};

// A whole decimal number within 32 bits: spaces and tabs around it and one
// leading '+' or '-' are allowed, anything else ("12a", "0x10", "1 2", too
// large) is not a number.
std::optional<int32_t> ParseIniInteger(std::string_view text);

std::string SettingsPath(const std::string& data_folder);  // ends with '/'
SettingsText ReadSettingsText(const std::string& path);
SettingsValues ToSettingsValues(const SettingsText& text);
SettingsValues ReadSettingsFile(const std::string& path);

// What the saver runs with. An interval of zero or less would stop the
// puzzle, so it counts as missing. The only-user setting needs at least one
// user idiom.
SaverSettings ToSaverSettings(const SettingsValues& values,
                              int user_idiom_count);
SaverSettings LoadSettings(const std::string& data_folder,
                           int user_idiom_count);

// Sets one entry and replaces the file in one step, keeping the other
// sections, keys and comments. The old file is left as it was when this
// fails; the result is then "<path> に書き込めません".
std::optional<std::string> WriteSettingValue(const std::string& path,
                                             std::string_view section,
                                             std::string_view key,
                                             std::string_view value);

using SettingWriter = std::function<std::optional<std::string>(
    const std::string& path, std::string_view section, std::string_view key,
    std::string_view value)>;

// Writes ColorSelect, then Timer, then TuikaOnly, each on its own, and stops
// at the first failure; the values written before it stay written.
std::optional<std::string> SaveSettings(const std::string& path,
                                        const SettingsValues& values);
std::optional<std::string> SaveSettings(const std::string& path,
                                        const SettingsValues& values,
                                        const SettingWriter& write);

// The dialog's track bar has five positions, 500 ms to 1500 ms in steps of
// 250 ms; an interval between steps shows at the step below it.
int IntervalToPosition(int32_t interval_ms);
int32_t PositionToInterval(int position);

}  // namespace mozaru
