// Files and folders for tests: temporary folders that a test owns, and
// whole-file reads and writes.
#ifndef MOZARU_TESTS_SUPPORT_FILES_H_
#define MOZARU_TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <set>
#include <string>

namespace mozaru::test {

// Writes content to path, making its folders, and gives it perms.
void WriteFile(const std::filesystem::path& path, const std::string& content,
               std::filesystem::perms perms = std::filesystem::perms(0644));
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// The names of the entries of folder.
std::set<std::string> Names(const std::filesystem::path& folder);
// Copies the translations beside the built program (locale/) into folder,
// as the installer copies them beside the programs it installs.
void CopyTranslations(const std::filesystem::path& program,
                      const std::filesystem::path& folder);
// Installs a program of a test's own in folder: the file program copied
// in as name, with MozaruData beside it holding the four delivered
// background pictures of the source tree at source_dir and, unless
// data_ini is empty, that Data.ini; the translations beside program
// (locale/) are copied along.
void InstallWithData(const std::filesystem::path& folder,
                     const std::filesystem::path& program,
                     const std::string& name,
                     const std::filesystem::path& source_dir,
                     const std::string& data_ini);
// A new empty folder in the temporary folder, named prefix plus a unique
// ending; throws when none can be made.
std::filesystem::path MakeTempFolder(const std::string& prefix);

// A program of a test's own as InstallWithData installs it, in a new folder
// of MakeTempFolder(prefix) that goes with the object.
class Installed {
 public:
  Installed(const std::string& prefix, const std::filesystem::path& program,
            const std::string& name, const std::filesystem::path& source_dir,
            const std::string& data_ini);
  ~Installed();
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // The installed program's path.
  std::string program() const { return (folder_ / name_).string(); }

 private:
  std::filesystem::path folder_;
  std::string name_;
};

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_FILES_H_
