#include "forms/install.h"

#include <filesystem>
#include <system_error>

#include "model/backgrounds.h"
#include "platform/file_copy.h"

namespace mozaru::setup {
namespace {

// The installed programs are made as a compiler makes programs: runnable
// by whom the user's umask lets run them.
constexpr mode_t kSaverMode = 0777;
constexpr mode_t kFileMode = 0666;

// Each language's catalogue in the delivery's locale/, replacing an earlier
// one. A catalogue that cannot be copied leaves that language in English.
void InstallTranslations(const std::string& installer_folder,
                         const std::string& target_folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& language :
       fs::directory_iterator(installer_folder + kLocaleFolder, error)) {
    const fs::path source = language.path() / kCatalogueName;
    if (!fs::is_regular_file(source, error)) continue;
    const fs::path target = fs::path(target_folder) / kLocaleFolder /
                            language.path().filename() / kCatalogueName;
    fs::create_directories(target.parent_path(), error);
    (void)CopyReplacing(source, target, kFileMode);
  }
}

}  // namespace

void InstallIcon(const std::string& installer_folder,
                 const std::string& data_home) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& size :
       fs::directory_iterator(installer_folder + kIconTheme, error)) {
    for (const char* name : kIconNames) {
      const fs::path source = size.path() / name;
      if (!fs::is_regular_file(source, error)) continue;
      const fs::path target =
          fs::path(data_home) / kIconTheme / size.path().filename() / name;
      fs::create_directories(target.parent_path(), error);
      (void)CopyReplacing(source, target, kFileMode);
    }
  }
}

Status Install(const std::string& installer_folder,
               const std::string& target_folder) {
  if (target_folder.empty() || target_folder.front() != '/') {
    return Error{"no absolute target folder: \"" + target_folder + "\""};
  }
  const std::string data_folder = target_folder + "/MozaruData";
  // A data folder that cannot be made shows as failed picture copies, and a
  // target that cannot be made as a failed saver copy; neither needs a word
  // of its own.
  std::error_code ignored;
  std::filesystem::create_directories(data_folder, ignored);

  for (int n = 0; n < kBackgroundCount; ++n) {
    const std::string name = BackgroundName(n);
    // A picture that cannot be copied is left out; see above.
    (void)CopyIfAbsent(installer_folder + "MozaruData/" + name,
                       data_folder + "/" + name);
  }

  // The settings program first: a saver whose settings cannot open is not
  // installed over a working one.
  if (const Status copied =
          CopyReplacing(installer_folder + kSettingsName,
                        target_folder + "/" + kSettingsName, kSaverMode);
      !copied) {
    return copied;
  }
  if (const Status copied =
          CopyReplacing(installer_folder + kSaverName,
                        target_folder + "/" + kSaverName, kSaverMode);
      !copied) {
    return copied;
  }
  InstallTranslations(installer_folder, target_folder);
  return {};
}

Status InstallModule(const std::string& installer_folder,
                     const std::string& target_folder) {
  return CopyReplacing(installer_folder + kModuleName,
                       target_folder + "/" + kModuleName, kSaverMode);
}

}  // namespace mozaru::setup
