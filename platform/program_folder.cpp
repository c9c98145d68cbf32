/*
 * Works out where the program's data, pictures and companion programs are, starting from the path
 * of the running executable. ProgramFolder feeds the other lookups, which choose between the
 * program's own folder and fixed system folders. Folder strings end with '/', so names are simply
 * appended.
 */
#include "platform/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/folders.h"
#include "platform/install_dirs.h"

namespace mozaru::platform {
namespace {

constexpr char kSettingsProgram[] = "mozaru-settings";
constexpr char kModuleProgram[] = "mozaru-xscreensaver";

}  // namespace

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe", error);
  // "program" is a placeholder that parent_path() strips again, leaving the current directory.
  if (error) program = std::filesystem::current_path(error) / "program";
  std::string folder = program.parent_path().string();
  // A program directly under the root already yields "/", which must not be doubled.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

DataFolders ProgramDataFolders() {
  return DataFoldersFor(ProgramFolder(), std::getenv("XDG_CONFIG_HOME"),
                        setup::HomeFromEnvironment(), kSystemPictureFolder);
}

std::string DataFolder() { return ProgramDataFolders().data; }

std::string PicturePath(const DataFolders& folders, const std::string& name) {
  const std::string own = folders.data + name;
  // With both folders the same there is nothing to choose, and the disk is not asked.
  if (folders.data == folders.shipped_pictures) return own;
  // A link to a picture elsewhere counts as the user's own; a broken one
  // does not hide the shipped picture.
  std::error_code error;
  // With an error code, a failed check does not throw but falls through to the shipped picture.
  if (std::filesystem::exists(own, error)) return own;
  return folders.shipped_pictures + name;
}

Status PrepareDataFolder(const DataFolders& folders) {
  // Reports success without touching the disk, so a missing folder shows up only when something is
  // written into it.
  if (!folders.make_when_saving) return {};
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
