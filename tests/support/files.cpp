/*
 * Builds throwaway program installations for tests and reads and writes whole files. Installed
 * makes a temporary folder first, then has InstallWithData fill it with the program, its
 * translations, the pictures and an optional ini file; its destructor deletes the folder.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mozaru::test {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& content,
               fs::perms perms) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the content is written before the
  // mode is set, and even a read-only mode can be given.
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, perms);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void CopyTranslations(const fs::path& program, const fs::path& folder) {
  const fs::path locale = program.parent_path() / "locale";
  if (fs::is_directory(locale)) {
    fs::copy(locale, folder / "locale", fs::copy_options::recursive);
  }
}

void InstallWithData(const fs::path& folder, const fs::path& program,
                     const std::string& name, const fs::path& source_dir,
                     const std::string& data_ini) {
  fs::create_directories(folder / "MozaruData");
  // copy_file throws when its target exists, so folder must not hold this name yet.
  fs::copy_file(program, folder / name);
  CopyTranslations(program, folder);
  for (int n = 0; n < 4; ++n) {
    const std::string picture = "kabe" + std::to_string(n) + ".jpg";
    fs::copy_file(source_dir / "delivery/MozaruData" / picture,
                  folder / "MozaruData" / picture);
  }
  if (!data_ini.empty()) WriteFile(folder / "MozaruData/Data.ini", data_ini);
}

fs::path MakeTempFolder(const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so they must come last; afterwards the string is the
  // real path.
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX"));
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder " + pattern);
  }
  return pattern;
}

Installed::Installed(const std::string& prefix, const fs::path& program,
                     const std::string& name, const fs::path& source_dir,
                     const std::string& data_ini)
    : folder_(MakeTempFolder(prefix)), name_(name) {
  InstallWithData(folder_, program, name, source_dir, data_ini);
}

Installed::~Installed() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  fs::remove_all(folder_, error);
}

}  // namespace mozaru::test
