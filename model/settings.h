#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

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

// Every setting, declared once as a row: the field that holds it (its C++
// type says whether it is a number or a switch), then where it is in
// Data.ini, its default and range, the settings dialog's control that shows
// it, the module's option that sets it and how `mozaru check` names it. The
// structs below and the table kSettings are made from these rows, so adding
// a setting is a row here and, where it needs one, its control in the
// dialog.
//
// The rows stand in the order the settings dialog writes them: the saver's
// three first, as they always were.
#define MOZARU_SETTINGS(ROW)                                                   \
  ROW(colour_by_idiom, bool, .section = "ColorSelect", .key = "Atai",          \
      .control = {.kind = ControlKind::kCheckBox,                              \
                  .name = "CheckBox1",                                         \
                  .text = "最初から熟語を色分けする"},                         \
      .option = "colour-by-idiom", .option_help = "colour the tiles by idiom", \
      .option_help_off = "keep the tiles lime", .label = "colour by idiom")    \
  ROW(interval_ms, int32_t, .section = "Timer", .key = "Interval",             \
      .default_value = kDefaultIntervalMs, .min = 1, .max = INT32_MAX,         \
      .control = {.kind = ControlKind::kTrackBar,                              \
                  .name = "TrackBar1",                                         \
                  .low = 0,                                                    \
                  .high = 4,                                                   \
                  .scale = 250,                                                \
                  .offset = 500},                                              \
      .option = "interval", .option_arg = "MS",                                \
      .option_value = "an interval in milliseconds",                           \
      .option_help = "milliseconds per step", .label = "interval",             \
      .unit = " ms")                                                           \
  ROW(only_user_idioms, bool, .section = "TuikaOnly", .key = "Atai",           \
      .control = {.kind = ControlKind::kCheckBox,                              \
                  .name = "CheckBox2",                                         \
                  .text = "追加した熟語のみ表示する"},                         \
      .option = "only-user-idioms",                                            \
      .option_help = "only the idioms of jukugo.txt",                          \
      .option_help_off = "the built-in idioms as well",                        \
      .label = "only user idioms")                                             \
  ROW(idle_wait_s, int32_t, .section = kIdleSection, .key = "Wait",            \
      .default_value = 300, .min = 10, .max = 86400, .held = true,             \
      .control = {.kind = ControlKind::kSpinButton,                            \
                  .name = "SpinEdit1",                                         \
                  .text = "Wait in minutes:",                                  \
                  .low = 1,                                                    \
                  .high = 120,                                                 \
                  .scale = 60},                                                \
      .label = "idle wait", .unit = " s")                                      \
  ROW(idle_start, bool, .section = kIdleSection, .key = "Start",               \
      .default_value = 1,                                                      \
      .control = {.kind = ControlKind::kCheckBox,                              \
                  .name = "CheckBox3",                                         \
                  .text = "Start the puzzle by itself when idle"},             \
      .label = "start when idle")                                              \
  ROW(screens_all, bool, .section = "Screens", .key = "All",                   \
      .control = {.kind = ControlKind::kCheckBox,                              \
                  .name = "CheckBox4",                                         \
                  .text = "A puzzle on every screen"},                         \
      .label = "every screen")                                                 \
  ROW(screens_fit, bool, .section = "Screens", .key = "Fit",                   \
      .control = {.kind = ControlKind::kCheckBox,                              \
                  .name = "CheckBox5",                                         \
                  .text = "Fit the puzzle to the screen"},                     \
      .option = "fit", .option_help = "scale the design to fit the screen",    \
      .option_help_off = "keep the design's size", .label = "fit to screen")

// The idle launcher's section.
inline constexpr std::string_view kIdleSection = "Idle";

// The dialog's control that shows a setting. A track bar offers positions,
// a spin button numbers, and a check box on and off.
enum class ControlKind { kNone, kTrackBar, kCheckBox, kSpinButton };

struct DialogControl {
  ControlKind kind = ControlKind::kNone;
  // The widget's name, which the dialog's style and tests find it by.
  std::string_view name;
  // A check box's caption, or the label before a spin button.
  std::string_view text;
  // A track bar or spin button offers the values low to high, and stands
  // for the setting value * scale + offset. A value between two of its
  // steps shows at the step below; one outside shows at the nearer end.
  int32_t low = 0;
  int32_t high = 1;
  int32_t scale = 1;
  int32_t offset = 0;
};

// A row as declared above.
struct SettingRow {
  std::string_view section;
  std::string_view key;
  int32_t default_value = 0;
  // A number outside [min, max] read from Data.ini counts as missing for
  // the saver, unless `held`: then it is held at the nearer end as it is
  // read. On the module's command line it is an error.
  int32_t min = 0;
  int32_t max = 1;
  bool held = false;
  DialogControl control;
  // The module's option is --option; a switch also has --no-option. A
  // number's option takes `option_arg`, described as `option_value` when it
  // is wrong. The help texts go into the module's usage.
  std::string_view option;
  std::string_view option_arg;
  std::string_view option_value;
  std::string_view option_help;
  std::string_view option_help_off;
  std::string_view label;  // how `mozaru check` names it
  std::string_view unit;   // and what follows a number's value there
};

// A row names only what differs from SettingRow's defaults, which GCC's
// -Wextra would take for forgotten fields wherever a row is expanded.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define MOZARU_SETTING_ROW(field, type, ...) \
  SettingRow { __VA_ARGS__ }

// Names each setting by its field, as an index into kSettings.
enum class SettingId {
#define MOZARU_SETTING_ID(field, type, ...) field,
  MOZARU_SETTINGS(MOZARU_SETTING_ID)
#undef MOZARU_SETTING_ID
};

inline constexpr size_t kSettingCount = 0
#define MOZARU_SETTING_COUNT(field, type, ...) +1
    MOZARU_SETTINGS(MOZARU_SETTING_COUNT)
#undef MOZARU_SETTING_COUNT
    ;

// The entries as they stand in the file; a missing file, section or key
// gives an empty text.
struct SettingsText {
  // A NUL byte ends what can be read, and a file holding one is not
  // rewritten: the text after it would be lost.
  bool holds_nul = false;
  // The file goes on after kSettingsFileLimit bytes, which are not read; it
  // is not rewritten either, for the same reason.
  bool too_long = false;
#define MOZARU_SETTING_TEXT(field, type, ...) std::string field;
  MOZARU_SETTINGS(MOZARU_SETTING_TEXT)
#undef MOZARU_SETTING_TEXT
};

// The values with the file's defaults filled in, before the saver's own
// corrections: the settings dialog shows what the file holds. A number
// whose row holds it in range is held already.
struct SettingsValues {
#define MOZARU_SETTING_VALUE(field, type, ...) \
  type field = static_cast<type>(              \
      MOZARU_SETTING_ROW(field, type, __VA_ARGS__).default_value);
  MOZARU_SETTINGS(MOZARU_SETTING_VALUE)
#undef MOZARU_SETTING_VALUE

  bool operator==(const SettingsValues&) const = default;
};

// Prints every field by name, so that a failing comparison says which one
// differs.
std::ostream& operator<<(std::ostream& out, const SettingsValues& values);

// Values given elsewhere (the module's command line) that win over the
// file's; a setting left empty keeps the file's value.
struct SettingsOverrides {
#define MOZARU_SETTING_OVERRIDE(field, type, ...) std::optional<type> field;
  MOZARU_SETTINGS(MOZARU_SETTING_OVERRIDE)
#undef MOZARU_SETTING_OVERRIDE

  bool operator==(const SettingsOverrides&) const = default;
};

enum class SettingKind {
  kInteger,  // a whole number within [min, max]
  kFlag,     // a whole number, where anything but 0 is on
};

// A row with the fields that hold it.
struct SettingSpec : SettingRow {
  SettingKind kind;
  std::string SettingsText::*text;
  int32_t SettingsValues::*integer;  // for kInteger
  bool SettingsValues::*flag;        // for kFlag
  std::optional<int32_t> SettingsOverrides::*integer_override;
  std::optional<bool> SettingsOverrides::*flag_override;
};

namespace settings_detail {

template <typename T>
constexpr SettingKind KindOf() {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, bool>,
                "a setting is an int32_t or a bool");
  return std::is_same_v<T, bool> ? SettingKind::kFlag : SettingKind::kInteger;
}

template <typename Struct, typename T, typename Want>
constexpr Want Struct::*MemberIf(T Struct::*member) {
  if constexpr (std::is_same_v<T, Want>) {
    return member;
  } else {
    return nullptr;
  }
}

}  // namespace settings_detail

// In the order the settings dialog writes them.
inline constexpr SettingSpec kSettings[] = {
#define MOZARU_SETTING_SPEC(field, type, ...)                           \
  SettingSpec{                                                          \
      MOZARU_SETTING_ROW(field, type, __VA_ARGS__),                     \
      settings_detail::KindOf<type>(),                                  \
      &SettingsText::field,                                             \
      settings_detail::MemberIf<SettingsValues, type, int32_t>(         \
          &SettingsValues::field),                                      \
      settings_detail::MemberIf<SettingsValues, type, bool>(            \
          &SettingsValues::field),                                      \
      settings_detail::MemberIf<SettingsOverrides, std::optional<type>, \
                                std::optional<int32_t>>(                \
          &SettingsOverrides::field),                                   \
      settings_detail::MemberIf<SettingsOverrides, std::optional<type>, \
                                std::optional<bool>>(                   \
          &SettingsOverrides::field)},
    MOZARU_SETTINGS(MOZARU_SETTING_SPEC)
#undef MOZARU_SETTING_SPEC
};
#pragma GCC diagnostic pop
static_assert(std::size(kSettings) == kSettingCount);

constexpr const SettingSpec& Setting(SettingId id) {
  return kSettings[static_cast<size_t>(id)];
}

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

// What a setting's control shows for `value`. A check box is ticked for
// anything but 0. A track bar or spin button shows the step at or below the
// value, within its ends.
constexpr int32_t ToControlValue(const SettingSpec& spec, int32_t value) {
  const DialogControl& control = spec.control;
  if (control.kind == ControlKind::kCheckBox) return value != 0 ? 1 : 0;
  // In 64 bits, as the value may be any 32-bit number. Division truncates
  // toward zero, which the clamp makes right for values below the ends.
  const int64_t step = (int64_t{value} - control.offset) / control.scale;
  return static_cast<int32_t>(
      std::clamp<int64_t>(step, control.low, control.high));
}

// The setting value that a control's `shown` value stands for.
constexpr int32_t FromControlValue(const SettingSpec& spec, int32_t shown) {
  const DialogControl& control = spec.control;
  if (control.kind == ControlKind::kCheckBox) return shown != 0 ? 1 : 0;
  return std::clamp(shown, control.low, control.high) * control.scale +
         control.offset;
}

// The step interval's track bar: five positions, 500 ms to 1500 ms in steps
// of 250 ms.
constexpr const SettingSpec& TrackBarSetting() {
  return Setting(SettingId::interval_ms);
}
inline constexpr int kTrackBarPositions =
    TrackBarSetting().control.high - TrackBarSetting().control.low + 1;
constexpr int IntervalToPosition(int32_t interval_ms) {
  return ToControlValue(TrackBarSetting(), interval_ms);
}
constexpr int32_t PositionToInterval(int position) {
  return FromControlValue(TrackBarSetting(), position);
}

// What the settings dialog's controls show, one value for each row, in the
// rows' order: a track bar's position, a spin button's number, 1 or 0 for a
// check box. By default, what the defaults show.
struct DialogSettings {
  std::array<int32_t, kSettingCount> shown = Defaults();

  constexpr int32_t& operator[](SettingId id) {
    return shown[static_cast<size_t>(id)];
  }
  constexpr int32_t operator[](SettingId id) const {
    return shown[static_cast<size_t>(id)];
  }
  bool operator==(const DialogSettings&) const = default;

 private:
  static constexpr std::array<int32_t, kSettingCount> Defaults() {
    std::array<int32_t, kSettingCount> shown{};
    for (size_t i = 0; i < kSettingCount; ++i) {
      shown[i] = ToControlValue(kSettings[i], kSettings[i].default_value);
    }
    return shown;
  }
};

std::ostream& operator<<(std::ostream& out, const DialogSettings& shown);

DialogSettings ToDialogSettings(const SettingsValues& values);

// The values the dialog's controls stand for. A spin button shows its
// setting coarser than the file may hold it (minutes for seconds), so one
// left at what it showed for `read` keeps `read`'s value; so does a setting
// without a control.
SettingsValues FromDialogSettings(const DialogSettings& shown,
                                  const SettingsValues& read = {});

}  // namespace mozaru
