#include "forms/settings_file.h"

#include "base/utf.h"
#include "platform/files.h"
#include "platform/i18n.h"
#include "platform/ownership.h"

namespace mozaru {

Result<SettingsText> ReadSettingsText(const std::string& path) {
  MOZARU_TRY_ASSIGN(const platform::FileHead head,
                    platform::ReadFileHead(path, kSettingsFileLimit));
  // Half a line at the limit would be a wrong value.
  SettingsText text = ParseSettingsText(
      head.cut ? WholeLines(head.bytes) : std::string_view(head.bytes));
  text.too_long = head.cut;
  return text;
}

SettingsValues ReadSettingsFile(const std::string& path) {
  const Result<SettingsText> text = ReadSettingsText(path);
  return text ? ToSettingsValues(*text) : SettingsValues{};
}

Status WriteSettingValue(const std::string& path, std::string_view section,
                         std::string_view key, std::string_view value) {
  const Error failure{platform::WithValue(_("Cannot write to %s"), path)};
  if (platform::WritesForAnotherUser(path)) return failure;
  std::string old;
  if (Result<platform::FileHead> head =
          platform::ReadFileHead(path, kSettingsFileLimit)) {
    // What lies after the limit would be lost to the rewrite.
    if (head->cut) return failure;
    old = std::move(head->bytes);
  } else if (!platform::IsMissing(head.error())) {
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

SettingsValues LoadDialogSettings(const std::string& settings_path) {
  // A file that cannot be read comes back as an error, which gives the
  // defaults; nothing in the reading throws but running out of memory,
  // which is the dialog's error box's to show.
  return ReadSettingsFile(settings_path);
}

Status SaveDialogSettings(const std::string& settings_path,
                          const DialogSettings& shown,
                          const SettingsValues& read) {
  return SaveSettings(settings_path, FromDialogSettings(shown, read));
}

}  // namespace mozaru
