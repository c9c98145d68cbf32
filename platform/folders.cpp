/*
 * Works out the per-user data folder and the program's target folder inside it, and tells whether
 * a program can be found through PATH. The functions that take the two variables as arguments only
 * compute on strings; the ...FromEnvironment ones read the environment and pass the values on to
 * them. A folder is accepted only as an absolute path, and nullopt means that no usable base was
 * found.
 */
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

// Keeps a lone slash, so "/data//" becomes "/data" but "//" becomes "/", never an empty string.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string InstallerFolder() { return platform::ProgramFolder(); }

std::optional<std::string> DataHome(const char* xdg_data_home,
                                    const char* home) {
  // An unset, empty or relative value falls through to the home folder.
  if (IsAbsolute(xdg_data_home)) return WithoutTrailingSlashes(xdg_data_home);
  if (!IsAbsolute(home)) return std::nullopt;
  std::string base = WithoutTrailingSlashes(home);
  if (base != "/") base += '/';
  return base + ".local/share";
}

std::optional<std::string> TargetFolder(const char* xdg_data_home,
                                        const char* home) {
  std::optional<std::string> base = DataHome(xdg_data_home, home);
  if (!base) return std::nullopt;
  // The root already ends in a slash: "/" gives "/mozaru-saver", "/data" gives
  // "/data/mozaru-saver".
  if (*base != "/") *base += '/';
  return *base + kTargetName;
}

std::optional<std::string> HomeFromEnvironment() {
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return WithoutTrailingSlashes(home);
  // getpwuid_r wants a buffer; the system tells its preferred size.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also returns 0, so `found` must be checked too. Its strings lie in
  // `buffer`, hence the copy returned.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && IsAbsolute(found->pw_dir)) {
    return WithoutTrailingSlashes(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::string> DataHomeFromEnvironment() {
  const std::optional<std::string> home = HomeFromEnvironment();
  return DataHome(std::getenv("XDG_DATA_HOME"), home ? home->c_str() : nullptr);
}

std::optional<std::string> TargetFolderFromEnvironment() {
  const std::optional<std::string> home = HomeFromEnvironment();
  return TargetFolder(std::getenv("XDG_DATA_HOME"),
                      home ? home->c_str() : nullptr);
}

bool IsOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string folders = path;
  // With "/a:/b", `begin` goes 0, 3, 6 and stops past the size of 5.
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(begin, end - begin);
    // Empty entries are skipped, not taken as the current folder.
    if (!folder.empty() &&
        access((folder + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

}  // namespace mozaru::setup
