#include "forms/settings_file.h"

#include <exception>

#include "platform/files.h"

namespace mozaru {

SettingsText ReadSettingsText(const std::string& path) {
  const Result<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) {
    SettingsText missing;
    if (!platform::IsMissing(bytes.error())) {
      missing.read_error = bytes.message();
    }
    return missing;
  }
  SettingsText text = ParseSettingsText(*bytes);
  text.found = true;
  return text;
}

SettingsValues ReadSettingsFile(const std::string& path) {
  return ToSettingsValues(ReadSettingsText(path));
}

Status WriteSettingValue(const std::string& path, std::string_view section,
                         std::string_view key, std::string_view value) {
  const Error failure{path + " に書き込めません"};
  std::string old;
  if (Result<std::string> bytes = platform::ReadWholeFile(path)) {
    old = std::move(*bytes);
  } else if (!platform::IsMissing(bytes.error())) {
    return failure;
  }
  const Result<std::string> edited = EditSettingsText(old, section, key, value);
  if (!edited) return failure;
  if (!platform::ReplaceFile(path, *edited,
                             platform::ReplaceKind::kEditInPlace)) {
    return failure;
  }
  return {};
}

Status SaveSettings(const std::string& path, const SettingsValues& values,
                    const SettingWriter& write) {
  for (const SettingSpec& spec : kSettings) {
    if (Status written =
            write(path, spec.section, spec.key, SettingValueText(spec, values));
        !written) {
      return written;
    }
  }
  return {};
}

Status SaveSettings(const std::string& path, const SettingsValues& values) {
  return SaveSettings(path, values, WriteSettingValue);
}

DialogSettings LoadDialogSettings(const std::string& settings_path) {
  try {
    return ToDialogSettings(ReadSettingsFile(settings_path));
  } catch (const std::exception&) {
    return {};
  }
}

Status SaveDialogSettings(const std::string& settings_path,
                          const DialogSettings& shown) {
  return SaveSettings(settings_path, FromDialogSettings(shown));
}

}  // namespace mozaru
