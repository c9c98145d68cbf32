/*
 * Carries the settings between Data.ini's text, typed values, the dialog's controls and what the
 * saver runs with. ParseSettingsText and ToSettingsValues read the file, ApplyOverrides lays other
 * values on top, and ToSaverSettings makes the last corrections. ToDialogSettings and
 * FromDialogSettings convert to the controls and back. The conversions mostly loop over kSettings
 * and reach the fields through its member pointers.
 */
#include "model/settings.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "model/ini_text.h"

namespace mozaru {
namespace {

int32_t ValueOf(const SettingSpec& spec, const SettingsValues& values) {
  // The kind must be checked first, because the pointer for the other type is null. A flag comes
  // back as 0 or 1.
  return spec.kind == SettingKind::kInteger ? values.*spec.integer
                                            : values.*spec.flag;
}

void SetValue(const SettingSpec& spec, int32_t value, SettingsValues& values) {
  if (spec.kind == SettingKind::kInteger) {
    values.*spec.integer = value;
  } else {
    values.*spec.flag = value != 0;
  }
}

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulating as a negative number reaches INT32_MIN without overflow.
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 - (c - '0');
    // Checking after each digit also keeps a very long number from overflowing the 64-bit value.
    if (value < INT32_MIN) return std::nullopt;
  }
  if (!negative) {
    value = -value;
    // "2147483648" passes the loop, as its negative is INT32_MIN, and is refused only here.
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

std::string SettingsPath(const std::string& data_folder) {
  return data_folder + "Data.ini";
}

SettingsText ParseSettingsText(std::string_view bytes) {
  SettingsText text;
  text.holds_nul = bytes.find('\0') != std::string_view::npos;
  for (const SettingSpec& spec : kSettings) {
    text.*spec.text = GetIniValue(bytes, spec.section, spec.key).value_or("");
  }
  return text;
}

SettingsValues ToSettingsValues(const SettingsText& text) {
  SettingsValues values;
  for (const SettingSpec& spec : kSettings) {
    // Missing and unreadable text both give the row's default, so "abc" for the idle wait becomes
    // 300.
    int32_t value =
        ParseIniInteger(text.*spec.text).value_or(spec.default_value);
    // An idle wait of 5 becomes 10 here. Rows that are not held keep an out-of-range number, which
    // ToSaverSettings replaces for the saver alone.
    if (spec.held) value = std::clamp(value, spec.min, spec.max);
    SetValue(spec, value, values);
  }
  return values;
}

Result<std::string> EditSettingsText(std::string_view bytes,
                                     std::string_view section,
                                     std::string_view key,
                                     std::string_view value) {
  // Written as is, a line break, a ']' in a section name or a '=' in a key
  // would put entries into the file that nobody asked for.
  if (!IsWritableIniEntry(section, key, value)) return Error{};
  // A NUL byte ends what is read, so whatever follows it would be lost to
  // every later read: such a file is not ours to rewrite.
  if (bytes.find('\0') != std::string_view::npos) return Error{};
  return SetIniValue(bytes, section, key, value);
}

std::string SettingValueText(const SettingSpec& spec,
                             const SettingsValues& values) {
  // A flag is written as "1" or "0", so a 2 read from the file is written back as "1".
  return std::to_string(ValueOf(spec, values));
}

SaverSettings ToSaverSettings(const SettingsValues& values,
                              int user_idiom_count) {
  SettingsValues checked = values;
  for (const SettingSpec& spec : kSettings) {
    const int32_t value = ValueOf(spec, values);
    if (spec.kind == SettingKind::kInteger && !spec.held &&
        (value < spec.min || value > spec.max)) {
      // Out of range means the default, not the nearer end: an interval of 0 becomes
      // kDefaultIntervalMs.
      SetValue(spec, spec.default_value, checked);
    }
  }
  SaverSettings settings;
  settings.interval_ms = checked.interval_ms;
  settings.colour_by_idiom = checked.colour_by_idiom;
  settings.only_user_idioms = user_idiom_count >= 1 && checked.only_user_idioms;
  return settings;
}

SettingsValues ApplyOverrides(SettingsValues values,
                              const SettingsOverrides& overrides) {
  for (const SettingSpec& spec : kSettings) {
    if (spec.kind == SettingKind::kInteger) {
      // This tests whether an override is present, not its value; the same test below lets a
      // flag's false win over the file.
      if (const auto value = overrides.*spec.integer_override) {
        values.*spec.integer = *value;
      }
    } else if (const auto value = overrides.*spec.flag_override) {
      values.*spec.flag = *value;
    }
  }
  return values;
}

DialogSettings ToDialogSettings(const SettingsValues& values) {
  DialogSettings shown;
  for (size_t i = 0; i < kSettingCount; ++i) {
    shown.shown[i] =
        ToControlValue(kSettings[i], ValueOf(kSettings[i], values));
  }
  return shown;
}

SettingsValues FromDialogSettings(const DialogSettings& shown,
                                  const SettingsValues& read) {
  // Starting from what was read keeps the values of settings without a control.
  SettingsValues values = read;
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingSpec& spec = kSettings[i];
    const ControlKind kind = spec.control.kind;
    if (kind == ControlKind::kNone) continue;
    // A wait of 90 seconds shows as 1 minute; left at 1 it stays 90 instead of becoming 60, and
    // changed to 2 it becomes 120. This holds for spin buttons only: an interval of 800 shows at
    // position 1 and comes back as 750.
    if (kind == ControlKind::kSpinButton &&
        shown.shown[i] == ToControlValue(spec, ValueOf(spec, read))) {
      continue;
    }
    SetValue(spec, FromControlValue(spec, shown.shown[i]), values);
  }
  return values;
}

}  // namespace mozaru
