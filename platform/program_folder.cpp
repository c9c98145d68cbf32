#include "platform/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/install_dirs.h"
#include "platform/ownership.h"

namespace mozaru::platform {
namespace {

constexpr char kDataFolderName[] = "MozaruData/";
constexpr char kConfigFolderName[] = "mozaru-saver/";
constexpr char kSettingsProgram[] = "mozaru-settings";
constexpr char kModuleProgram[] = "mozaru-xscreensaver";

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The XDG configuration home with a trailing '/', or nullopt.
std::optional<std::string> ConfigHome(const char* xdg_config_home,
                                      const std::optional<std::string>& home) {
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    return WithTrailingSlash(xdg_config_home);
  }
  if (!home || home->empty() || (*home)[0] != '/') return std::nullopt;
  return WithTrailingSlash(*home) + ".config/";
}

}  // namespace

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) program = std::filesystem::current_path(error) / "program";
  return WithTrailingSlash(program.parent_path().string());
}

bool IsSystemInstall(const std::string& program_folder) {
  return program_folder.starts_with("/usr/");
}

DataFolders DataFoldersIn(std::string folder) {
  DataFolders folders;
  folders.shipped_pictures = folder;
  folders.data = std::move(folder);
  return folders;
}

DataFolders DataFoldersFor(const std::string& program_folder,
                           const char* xdg_config_home,
                           const std::optional<std::string>& home,
                           const std::string& system_pictures) {
  if (!IsSystemInstall(program_folder)) {
    return DataFoldersIn(WithTrailingSlash(program_folder) + kDataFolderName);
  }
  const std::optional<std::string> config = ConfigHome(xdg_config_home, home);
  if (!config) return DataFoldersIn(WithTrailingSlash(system_pictures));
  DataFolders folders;
  folders.data = *config + kConfigFolderName;
  folders.shipped_pictures = WithTrailingSlash(system_pictures);
  folders.make_when_saving = true;
  return folders;
}

DataFolders ProgramDataFolders() {
  return DataFoldersFor(ProgramFolder(), std::getenv("XDG_CONFIG_HOME"),
                        setup::HomeFromEnvironment(), kSystemPictureFolder);
}

std::string DataFolder() { return ProgramDataFolders().data; }

std::string PicturePath(const DataFolders& folders, const std::string& name) {
  const std::string own = folders.data + name;
  if (folders.data == folders.shipped_pictures) return own;
  // A link to a picture elsewhere counts as the user's own; a broken one
  // does not hide the shipped picture.
  std::error_code error;
  if (std::filesystem::exists(own, error)) return own;
  return folders.shipped_pictures + name;
}

Status PrepareDataFolder(const DataFolders& folders) {
  if (!folders.make_when_saving) return {};
  // Root in a user's home makes no folder of root's there; the save that
  // follows then fails with the write error, as with any missing folder.
  if (WritesForAnotherUser(folders.data)) return {};
  std::error_code error;
  std::filesystem::create_directories(folders.data, error);
  if (error) {
    return Error{folders.data + " を作成できません", error.value()};
  }
  return {};
}

std::string SettingsProgramPath() {
  const std::string folder = ProgramFolder();
  if (IsSystemInstall(folder)) {
    return std::string(kSystemProgramFolder) + kSettingsProgram;
  }
  return folder + kSettingsProgram;
}

std::string ModuleProgramPath() {
  const std::string folder = ProgramFolder();
  if (IsSystemInstall(folder)) {
    return std::string(kSystemModuleFolder) + kModuleProgram;
  }
  return folder + kModuleProgram;
}

}  // namespace mozaru::platform
