// The rules of program_folder.h that need no file system: the launcher,
// which carries no std::filesystem, finds its data folder with them too.
#include <optional>
#include <string>

#include "platform/program_folder.h"

namespace mozaru::platform {
namespace {

constexpr char kDataFolderName[] = "MozaruData/";
constexpr char kConfigFolderName[] = "mozaru-saver/";

std::string WithTrailingSlash(std::string folder) {
  // The empty test comes first because back() needs at least one character; an empty folder
  // becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The XDG configuration home with a trailing '/', or nullopt.
std::optional<std::string> ConfigHome(const char* xdg_config_home,
                                      const std::optional<std::string>& home) {
  // An unset, empty or relative value is passed over and the home folder decides instead.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    return WithTrailingSlash(xdg_config_home);
  }
  if (!home || home->empty() || (*home)[0] != '/') return std::nullopt;
  return WithTrailingSlash(*home) + ".config/";
}

}  // namespace

// The closing slash in the prefix matters: "/usr/local/bin/" counts, "/usrdata/" does not.
bool IsSystemInstall(const std::string& program_folder) {
  return program_folder.starts_with("/usr/");
}

DataFolders DataFoldersIn(std::string folder) {
  DataFolders folders;
  // Copied before the move below, which leaves `folder` without a dependable value.
  folders.shipped_pictures = folder;
  folders.data = std::move(folder);
  return folders;
}

DataFolders DataFoldersFor(const std::string& program_folder,
                           const char* xdg_config_home,
                           const std::optional<std::string>& home,
                           const std::string& system_pictures) {
  if (!IsSystemInstall(program_folder)) {
    // Both members get the same folder: "/opt/m" gives "/opt/m/MozaruData/".
    return DataFoldersIn(WithTrailingSlash(program_folder) + kDataFolderName);
  }
  const std::optional<std::string> config = ConfigHome(xdg_config_home, home);
  // With no absolute configuration home, data and pictures share the system folder, and
  // make_when_saving keeps its default.
  if (!config) return DataFoldersIn(WithTrailingSlash(system_pictures));
  DataFolders folders;
  // With no XDG value and home "/home/a", this is "/home/a/.config/mozaru-saver/".
  folders.data = *config + kConfigFolderName;
  folders.shipped_pictures = WithTrailingSlash(system_pictures);
  folders.make_when_saving = true;
  return folders;
}

}  // namespace mozaru::platform
