/*
 * Installs and removes the idle launcher together with its autostart entry, and finds the folder
 * that entry belongs in. Installing copies the program first and writes the entry after that;
 * uninstalling deals with the entry first and the program second. Both read whatever is at the
 * entry's path before touching it, and change nothing there unless it is absent or recognised as
 * the launcher's own. Outcomes are gathered as notes, in the order of the steps, instead of being
 * thrown.
 */
#include "forms/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/idle_autostart.h"
#include "platform/config_file.h"
#include "platform/file_copy.h"
#include "platform/folders.h"

namespace mozaru::setup {
namespace {

using platform::ConfigFile;
using platform::Found;

// Everyone may read and run the program; writing is left to its owner.
constexpr mode_t kProgramMode = 0755;

std::string EntryPath(const std::string& autostart_folder) {
  return autostart_folder + "/" + std::string(kIdleAutostartName);
}

// Adds exactly one note on every path, so the caller can tell a kept entry, a new one and a
// problem apart.
void WriteEntry(const std::string& path, const std::string& program,
                std::vector<Note>& notes) {
  const Result<ConfigFile> file = platform::ReadConfigFile(path);
  if (!file) {
    notes.push_back({Note::Kind::kProblem, file.message()});
    return;
  }
  switch (file->found) {
    case Found::kFile:
      if (IsIdleAutostartEntry(file->bytes)) {
        notes.push_back(
            {Note::Kind::kDone, "kept the autostart entry " + path});
      } else {
        notes.push_back({Note::Kind::kProblem,
                         path + " is not the idle launcher's entry; it was "
                                "left alone"});
      }
      // Returning before the write is what preserves an entry the user has edited.
      return;
    case Found::kLink:
    case Found::kOther:
      notes.push_back({Note::Kind::kProblem,
                       path + " is not a regular file; it was left alone"});
      return;
    case Found::kNothing:
      break;
  }
  const Result<std::string> entry = IdleAutostartEntry(program);
  if (!entry) {
    notes.push_back({Note::Kind::kProblem, entry.message()});
    return;
  }
  // The error is dropped because the outcome is judged by the status of the write that follows.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(),
                                      ignored);
  if (const Status written = platform::WriteConfigFile(
          path, *entry, 0644, platform::Replacing::kNothing);
      !written) {
    notes.push_back({Note::Kind::kProblem, written.message()});
    return;
  }
  notes.push_back({Note::Kind::kDone, "wrote the autostart entry " + path});
}

}  // namespace

std::optional<std::string> AutostartFolder(const char* xdg_config_home,
                                           const char* home) {
  // The first character decides: a relative value such as "conf" is passed over, and so is an
  // empty one, whose first character is the terminating NUL. With home "/home/a" both give
  // "/home/a/.config/autostart".
  if (xdg_config_home && xdg_config_home[0] == '/') {
    return std::string(xdg_config_home) + "/autostart";
  }
  if (home && home[0] == '/') return std::string(home) + "/.config/autostart";
  return std::nullopt;
}

std::optional<std::string> AutostartFolderFromEnvironment() {
  // Kept in a local because the pointer passed below must stay valid during the call.
  const std::optional<std::string> home = HomeFromEnvironment();
  return AutostartFolder(std::getenv("XDG_CONFIG_HOME"),
                         home ? home->c_str() : nullptr);
}

std::vector<Note> InstallIdleLauncher(const std::string& installer_folder,
                                      const std::string& target_folder,
                                      const std::string& autostart_folder) {
  std::vector<Note> notes;
  const std::string program = target_folder + "/" + kIdleName;
  // The installer folder is joined without a separator and so must end in '/', while the target
  // folder gets one added. A failed copy returns here, so no new entry is written for a program
  // that was not put in place.
  if (const Status copied =
          CopyReplacing(installer_folder + kIdleName, program, kProgramMode);
      !copied) {
    notes.push_back({Note::Kind::kProblem, copied.message()});
    return notes;
  }
  WriteEntry(EntryPath(autostart_folder), program, notes);
  return notes;
}

std::vector<Note> UninstallIdleLauncher(const std::string& target_folder,
                                        const std::string& autostart_folder) {
  std::vector<Note> notes;
  const std::string path = EntryPath(autostart_folder);
  const Result<ConfigFile> file = platform::ReadConfigFile(path);
  if (!file) {
    notes.push_back({Note::Kind::kProblem, file.message()});
  } else if (file->found == Found::kFile) {
    if (!IsIdleAutostartEntry(file->bytes)) {
      notes.push_back({Note::Kind::kProblem,
                       path + " is not the idle launcher's entry; it was "
                              "left alone"});
    } else if (const Status removed = platform::RemoveConfigFile(path);
               !removed) {
      notes.push_back({Note::Kind::kProblem, removed.message()});
    } else {
      notes.push_back(
          {Note::Kind::kDone, "removed the autostart entry " + path});
    }
  } else if (file->found != Found::kNothing) {
    notes.push_back({Note::Kind::kProblem,
                     path + " is not a regular file; it was left alone"});
  }
  // Reached whatever became of the entry: a foreign or unreadable one does not stop the program's
  // removal.
  const std::string program = target_folder + "/" + kIdleName;
  std::error_code error;
  // A program that is already gone gives false without an error, and so no note.
  if (std::filesystem::remove(program, error)) {
    notes.push_back({Note::Kind::kDone, "removed " + program});
  } else if (error) {
    notes.push_back({Note::Kind::kProblem,
                     "cannot remove " + program + ": " + error.message()});
  }
  return notes;
}

}  // namespace mozaru::setup
