#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/program_folder.h"

namespace mozaru::setup {
namespace {

constexpr const char* kTargetName = "mozaru-saver";

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string InstallerFolder() { return platform::ProgramFolder(); }

std::optional<std::string> TargetFolder(const char* xdg_data_home,
                                        const char* home) {
  if (IsAbsolute(xdg_data_home)) {
    std::string base = WithoutTrailingSlashes(xdg_data_home);
    if (base != "/") base += '/';
    return base + kTargetName;
  }
  if (!IsAbsolute(home)) return std::nullopt;
  std::string base = WithoutTrailingSlashes(home);
  if (base != "/") base += '/';
  return base + ".local/share/" + kTargetName;
}

std::optional<std::string> TargetFolderFromEnvironment() {
  const char* home = std::getenv("HOME");
  std::string password_home;
  if (!IsAbsolute(home)) {
    // getpwuid_r wants a buffer; the system tells its preferred size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) ==
            0 &&
        found != nullptr && found->pw_dir != nullptr) {
      password_home = found->pw_dir;
      home = password_home.c_str();
    }
  }
  return TargetFolder(std::getenv("XDG_DATA_HOME"), home);
}

}  // namespace mozaru::setup
