#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/engine.h"

namespace mozaru {

// The saver's settings live in Data.ini in the data folder. Sections and
// keys are matched without regard to case, so a file edited by hand as
// [timer] still counts.

// The most bytes of Data.ini that are read. The dialog writes three short
// entries; a megabyte leaves room for any comments a user may add, and a
// huge or sparse file costs the saver no more than that.
inline constexpr int64_t kSettingsFileLimit = int64_t{1} << 20;

// The entries as they stand in the file; a missing file, section or key
// gives an empty text.
struct SettingsText {
  // A NUL byte ends what can be read, and a file holding one is not
  // rewritten: the text after it would be lost.
  bool holds_nul = false;
  // The file goes on after kSettingsFileLimit bytes, which are not read; it
  // is not rewritten either, for the same reason.
  bool too_long = false;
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

// Values given elsewhere (the module's command line) that win over the
// file's; a setting left empty keeps the file's value.
struct SettingsOverrides {
  std::optional<int32_t> interval_ms;
  std::optional<bool> colour_by_idiom;
  std::optional<bool> only_user_idioms;

  bool operator==(const SettingsOverrides&) const = default;
};

enum class SettingKind {
  kInteger,  // a whole number within [min, max]
  kFlag,     // a whole number, where anything but 0 is on
};

// The settings dialog's control that shows a setting.
enum class SettingControl { kTrackBar1, kCheckBox1, kCheckBox2 };

// The values a dialog control offers, `step` apart from `low` to `high`:
// the track bar's positions and the module's slider in xscreensaver's
// settings. A check box offers 0 and 1.
struct SettingSteps {
  int32_t low;
  int32_t high;
  int32_t step;

  constexpr int positions() const { return (high - low) / step + 1; }
};

// One setting, declared once: where it is in the file, how it is read,
// where the dialog shows it and how the module's command line names it.
struct SettingSpec {
  std::string_view section;
  std::string_view key;
  SettingKind kind;
  int32_t default_value;
  // An integer outside the range counts as missing for the saver; on the
  // module's command line it is an error.
  int32_t min;
  int32_t max;
  SettingSteps steps;
  SettingControl control;
  // The module's option is --option; a flag also has --no-option. An
  // integer option's value is described as `option_value` when it is wrong.
  std::string_view option;
  std::string_view option_value;
  std::string_view label;  // how `mozaru check` names it
  std::string_view unit;   // and what follows an integer's value there
  std::string SettingsText::*text;
  int32_t SettingsValues::*integer;  // for kInteger
  bool SettingsValues::*flag;        // for kFlag
  std::optional<int32_t> SettingsOverrides::*integer_override;
  std::optional<bool> SettingsOverrides::*flag_override;
};

// In the order the settings dialog writes them.
inline constexpr SettingSpec kSettings[] = {
    {"ColorSelect",
     "Atai",
     SettingKind::kFlag,
     0,
     0,
     1,
     {0, 1, 1},
     SettingControl::kCheckBox1,
     "colour-by-idiom",
     "",
     "colour by idiom",
     "",
     &SettingsText::colour_by_idiom,
     nullptr,
     &SettingsValues::colour_by_idiom,
     nullptr,
     &SettingsOverrides::colour_by_idiom},
    {"Timer",
     "Interval",
     SettingKind::kInteger,
     kDefaultIntervalMs,
     1,
     INT32_MAX,
     {500, 1500, 250},
     SettingControl::kTrackBar1,
     "interval",
     "an interval in milliseconds",
     "interval",
     " ms",
     &SettingsText::interval,
     &SettingsValues::interval_ms,
     nullptr,
     &SettingsOverrides::interval_ms,
     nullptr},
    {"TuikaOnly",
     "Atai",
     SettingKind::kFlag,
     0,
     0,
     1,
     {0, 1, 1},
     SettingControl::kCheckBox2,
     "only-user-idioms",
     "",
     "only user idioms",
     "",
     &SettingsText::only_user_idioms,
     nullptr,
     &SettingsValues::only_user_idioms,
     nullptr,
     &SettingsOverrides::only_user_idioms},
};

// A whole decimal number within 32 bits: spaces and tabs around it and one
// leading '+' or '-' are allowed, anything else ("12a", "0x10", "1 2", too
// large) is not a number.
std::optional<int32_t> ParseIniInteger(std::string_view text);

// The file's name in `data_folder`, which ends with '/'.
std::string SettingsPath(const std::string& data_folder);

// The entries of Data.ini's bytes.
SettingsText ParseSettingsText(std::string_view bytes);
SettingsValues ToSettingsValues(const SettingsText& text);

// Data.ini's bytes with one entry set and every other byte kept. A file
// holding a NUL byte is refused, and so is an entry that would not stay on
// its own line (see IsWritableIniEntry); the error then carries no message
// of its own, as the caller names the file.
Result<std::string> EditSettingsText(std::string_view bytes,
                                     std::string_view section,
                                     std::string_view key,
                                     std::string_view value);

// The text a setting is written as.
std::string SettingValueText(const SettingSpec& spec,
                             const SettingsValues& values);

// What the saver runs with. An interval of zero or less would stop the
// puzzle, so it counts as missing. The only-user setting needs at least one
// user idiom.
SaverSettings ToSaverSettings(const SettingsValues& values,
                              int user_idiom_count);

// `values` with the overrides on top.
SettingsValues ApplyOverrides(SettingsValues values,
                              const SettingsOverrides& overrides);

// The setting the dialog's track bar shows.
// A table without one would read past its end, which fails to compile.
constexpr const SettingSpec& TrackBarSetting() {
  size_t i = 0;
  while (kSettings[i].control != SettingControl::kTrackBar1) ++i;
  return kSettings[i];
}

// The track bar's positions (five, 500 ms to 1500 ms in steps of 250 ms);
// an interval between steps shows at the step below it.
inline constexpr int kTrackBarPositions = TrackBarSetting().steps.positions();
constexpr int IntervalToPosition(int32_t interval_ms) {
  const SettingSteps& steps = TrackBarSetting().steps;
  // In 64 bits, as the interval may be any 32-bit value.
  const int64_t position = (int64_t{interval_ms} - steps.low) / steps.step;
  return static_cast<int>(
      std::clamp<int64_t>(position, 0, kTrackBarPositions - 1));
}
constexpr int32_t PositionToInterval(int position) {
  const SettingSteps& steps = TrackBarSetting().steps;
  return std::clamp(position, 0, kTrackBarPositions - 1) * steps.step +
         steps.low;
}

// What the settings dialog shows: the track bar's position and its two
// check boxes.
struct DialogSettings {
  int position = IntervalToPosition(TrackBarSetting().default_value);
  bool check_box1 = false;
  bool check_box2 = false;

  bool operator==(const DialogSettings&) const = default;
};

DialogSettings ToDialogSettings(const SettingsValues& values);
SettingsValues FromDialogSettings(const DialogSettings& shown);

}  // namespace mozaru
