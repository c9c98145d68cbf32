/*
 * Installs and removes the idle launcher together with the autostart entry that runs it, and works
 * out the folders such entries live in. Installing copies the program and then writes an entry if
 * the path is free; removing takes away the entry if it names that same program, then the program.
 * Both read an existing entry back through ReadIdleAutostartText to decide whose it is. Failures
 * do not stop the caller: they become notes in the order the steps ran.
 */
#include "forms/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/config_file.h"
#include "platform/desktop_entry.h"
#include "platform/file_copy.h"
#include "platform/folders.h"

namespace mozaru::setup {
namespace {

using platform::ConfigFile;
using platform::Found;

constexpr mode_t kProgramMode = 0755;

std::string EntryPath(const std::string& autostart_folder) {
  return autostart_folder + "/" + std::string(kIdleAutostartName);
}

std::string Names(const IdleAutostart& entry) {
  return "it runs " + entry.program;
}

// Writes only when nothing is at the path; whatever else is found stays, and each outcome adds
// exactly one note to the install.
void WriteEntry(const std::string& path, const std::string& program,
                IdleInstall& install) {
  std::vector<Note>& notes = install.notes;
  const Result<ConfigFile> file = platform::ReadConfigFile(path);
  if (!file) {
    notes.push_back({Note::Kind::kProblem, file.message()});
    return;
  }
  switch (file->found) {
    case Found::kFile:
      // An entry counts as this launcher's only if its program equals the path character for
      // character. The same file reached by another spelling, such as a doubled slash, is reported
      // as a different launcher.
      if (const std::optional<IdleAutostart> entry =
              ReadIdleAutostartText(file->bytes);
          !entry) {
        notes.push_back({Note::Kind::kProblem,
                         path + " is not the idle launcher's entry; it was "
                                "left alone"});
      } else if (entry->program != program) {
        notes.push_back(
            {Note::Kind::kProblem, "kept the autostart entry " + path + " (" +
                                       Names(*entry) +
                                       ", not the launcher installed here)"});
      } else {
        notes.push_back(
            {Note::Kind::kDone, "kept the autostart entry " + path});
      }
      return;
    case Found::kLink:
    case Found::kOther:
      notes.push_back({Note::Kind::kProblem,
                       path + " is not a regular file; it was left alone"});
      return;
    case Found::kNothing:
      break;
  }
  // Built only once the path is known to be free, so a launcher path that no entry can hold does
  // not matter while an existing entry is kept, and entry_refused stays false then.
  const Result<std::string> entry = IdleAutostartEntry(program);
  if (!entry) {
    notes.push_back({Note::Kind::kProblem,
                     "no autostart entry was written, so the idle launcher "
                     "will not start by itself: " +
                         entry.message()});
    install.entry_refused = true;
    return;
  }
  // The error is dropped because what counts is whether the write below succeeds, and that has a
  // note of its own.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(),
                                      ignored);
  // The entry may have appeared since it was read above, so the write is asked to replace nothing.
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
  // An empty value fails this test like a relative one, as its first character is the terminator.
  // With "conf" here and "/home/a" as home, the result is "/home/a/.config/autostart".
  if (xdg_config_home && xdg_config_home[0] == '/') {
    return std::string(xdg_config_home) + "/autostart";
  }
  if (home && home[0] == '/') return std::string(home) + "/.config/autostart";
  return std::nullopt;
}

std::optional<std::string> AutostartFolderFromEnvironment() {
  // Kept in a local because the pointer from c_str() must stay valid during the call.
  const std::optional<std::string> home = HomeFromEnvironment();
  return AutostartFolder(std::getenv("XDG_CONFIG_HOME"),
                         home ? home->c_str() : nullptr);
}

std::vector<std::string> SystemAutostartFolders(const char* xdg_config_dirs) {
  std::vector<std::string> folders;
  std::string_view dirs = xdg_config_dirs ? xdg_config_dirs : "";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    // Without a colon the count is npos, which takes all that remains. "/a:b:/c" gives "/a", "b"
    // and "/c", and the list becomes "/a/autostart", "/c/autostart".
    const std::string_view dir = dirs.substr(0, colon);
    if (dir.starts_with('/'))
      folders.push_back(std::string(dir) + "/autostart");
    dirs = colon == std::string_view::npos ? std::string_view()
                                           : dirs.substr(colon + 1);
  }
  // Also reached when the variable is set but holds no absolute folder.
  if (folders.empty()) folders.push_back("/etc/xdg/autostart");
  return folders;
}

Result<std::string> IdleAutostartEntry(const std::string& program) {
  for (const char c : program) {
    // The cast keeps the bytes of non-ASCII characters, negative where char is signed, from
    // passing for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Error{"the launcher's path holds a control character"};
    }
  }
  // TryExec names the launcher a second time, so that a session skips the entry once the program
  // is gone.
  platform::DesktopEntryText entry;
  entry.strings = {
      {"Name", std::string(kIdleEntryName)},
      {"Name[ja]", std::string(kIdleEntryNameJa)},
      {"Comment", std::string(kIdleEntryComment)},
      {"Comment[ja]", std::string(kIdleEntryCommentJa)},
      {"TryExec", program},
  };
  entry.exec = {program};
  entry.flags = {{"NoDisplay", true},
                 {"Terminal", false},
                 {"X-GNOME-Autostart-enabled", true}};
  Result<std::string> text = platform::FormatDesktopEntry(entry);
  if (!text) {
    return Error{"the launcher's path " + program + " is not UTF-8"};
  }
  return text;
}

std::optional<IdleAutostart> ReadIdleAutostartText(std::string_view text) {
  const Result<platform::DesktopEntry> entry =
      platform::ParseDesktopEntry(text);
  // Text that does not parse gives the same answer as an entry for something else, so callers
  // leave both alone.
  if (!entry) return std::nullopt;
  return ReadIdleAutostart(entry->exec, entry->hidden,
                           entry->gnome_autostart_disabled);
}

IdleInstall InstallIdleLauncher(const std::string& installer_folder,
                                const std::string& target_folder,
                                const std::string& autostart_folder) {
  IdleInstall install;
  const std::string program = target_folder + "/" + kIdleName;
  // The folder and name are joined without a separator, so installer_folder must end in a slash.
  // The copy comes first: if it fails, no entry is written for a launcher that was not installed.
  if (const Status copied =
          CopyReplacing(installer_folder + kIdleName, program, kProgramMode);
      !copied) {
    install.notes.push_back({Note::Kind::kProblem, copied.message()});
    return install;
  }
  WriteEntry(EntryPath(autostart_folder), program, install);
  return install;
}

std::vector<Note> UninstallIdleLauncher(const std::string& target_folder,
                                        const std::string& autostart_folder) {
  std::vector<Note> notes;
  const std::string path = EntryPath(autostart_folder);
  // Must be spelled as InstallIdleLauncher spells it, since the entry is matched by this string.
  const std::string program = target_folder + "/" + kIdleName;
  const Result<ConfigFile> file = platform::ReadConfigFile(path);
  if (!file) {
    notes.push_back({Note::Kind::kProblem, file.message()});
  } else if (file->found == Found::kFile) {
    const std::optional<IdleAutostart> entry =
        ReadIdleAutostartText(file->bytes);
    if (!entry) {
      notes.push_back({Note::Kind::kProblem,
                       path + " is not the idle launcher's entry; it was "
                              "left alone"});
    } else if (entry->program != program) {
      // Someone's own entry, for the package's launcher say: not ours to
      // take away.
      notes.push_back({Note::Kind::kDone, "left the autostart entry " + path +
                                              ": " + Names(*entry) + ", not " +
                                              program});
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
  // Runs whatever became of the entry, so the program goes even when the entry was kept or could
  // not be read. A program that is already gone returns false without an error and adds no note.
  std::error_code error;
  if (std::filesystem::remove(program, error)) {
    notes.push_back({Note::Kind::kDone, "removed " + program});
  } else if (error) {
    notes.push_back({Note::Kind::kProblem,
                     "cannot remove " + program + ": " + error.message()});
  }
  return notes;
}

}  // namespace mozaru::setup
