#include "forms/registration.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "model/mate_theme.h"
#include "model/xscreensaver_programs.h"
#include "platform/config_file.h"
#include "platform/folders.h"

namespace mozaru::setup {
namespace {

using platform::ConfigFile;
using platform::Found;

Note Done(std::string text) { return {Note::Kind::kDone, std::move(text)}; }
Note Problem(std::string text) {
  return {Note::Kind::kProblem, std::move(text)};
}

std::string PreferencesPath(const RegistrationPlaces& places) {
  return places.home + "/.xscreensaver";
}

// RegisterWithMate creates the folder from the same parts, so the two must change together.
std::string ThemePath(const RegistrationPlaces& places) {
  return places.data_home + "/" + std::string(kMateThemeFolder) + "/" +
         std::string(kMateThemeName);
}

// The stock list is read only when it is needed, links followed: it is the
// system's file, and on Debian a link to the variant that is installed.
std::optional<std::string> ReadAppDefaults(const RegistrationPlaces& places) {
  // The error code needs no look: when the path cannot be resolved, canonical gives an empty path,
  // which the next test catches.
  std::error_code ignored;
  const std::string real =
      std::filesystem::canonical(places.app_defaults, ignored).string();
  if (real.empty()) return std::nullopt;
  // The path is resolved by now, so a stock list reached through a link is read as a plain file
  // and not reported as kLink.
  Result<ConfigFile> file = platform::ReadConfigFile(real);
  if (!file || file->found != Found::kFile) return std::nullopt;
  return std::move(file->bytes);
}

// The stock list as the list's edits take it.
std::optional<std::string_view> AsView(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Why a path that is no regular file is left alone.
std::optional<Note> Untouchable(const std::string& path, const ConfigFile& file,
                                const std::string& what) {
  if (file.found == Found::kLink) {
    return Problem(path + " is a symbolic link; it was not followed, and " +
                   what + " was not changed");
  }
  if (file.found == Found::kOther) {
    return Problem(path + " is not a regular file; " + what +
                   " was not changed");
  }
  // A new file renamed over this one would be this name's alone, and the
  // other names would keep the old text.
  if (file.found == Found::kFile && file.links > 1) {
    return Problem(path +
                   " has other hard links, which a rewrite would part "
                   "from it; " +
                   what + " was not changed");
  }
  if (file.found == Found::kFile && !file.writable) {
    return Problem(path + " is read-only; " + what + " was not changed");
  }
  return std::nullopt;
}

// The file at `path` when the installer may edit it; otherwise a note that
// says why it is left alone, and nothing.
std::optional<ConfigFile> ReadEditable(const std::string& path,
                                       const std::string& what,
                                       std::vector<Note>& notes) {
  Result<ConfigFile> file = platform::ReadConfigFile(path);
  if (!file) {
    notes.push_back(Problem(file.message() + "; it was left as it is"));
    return std::nullopt;
  }
  if (auto note = Untouchable(path, *file, what)) {
    notes.push_back(*note);
    return std::nullopt;
  }
  return std::move(*file);
}

// Writes `bytes` to a new file at `path`; a failure is noted, and then
// gives false.
bool Written(const std::string& path, std::string_view bytes, mode_t mode,
             std::vector<Note>& notes) {
  if (Status written = platform::WriteConfigFile(path, bytes, mode,
                                                 platform::Replacing::kNothing);
      !written) {
    notes.push_back(Problem(written.message()));
    return false;
  }
  return true;
}

// Replaces the file at `path` that `file` was read from, while nobody else
// changed it; a failure is noted, and then gives false.
bool Replaced(const std::string& path, std::string_view bytes,
              const ConfigFile& file, std::vector<Note>& notes) {
  if (Status written = platform::ReplaceConfigFile(path, bytes, file);
      !written) {
    notes.push_back(Problem(written.message()));
    return false;
  }
  return true;
}

// The steps below get the program's file at `path` once ReadEditable has
// let it through.
void RegisterWithXscreensaver(const RegistrationPlaces& places,
                              const std::string& module_path,
                              const std::string& path, const ConfigFile& file,
                              std::vector<Note>& notes) {
  if (file.found == Found::kNothing) {
    if (!places.has_xscreensaver) return;
    const std::optional<std::string> app_defaults = ReadAppDefaults(places);
    if (!app_defaults) {
      notes.push_back(Problem("cannot read " + places.app_defaults + "; no " +
                              path + " was made"));
      return;
    }
    Result<std::string> text = NewPreferences(*app_defaults, module_path);
    if (!text) {
      notes.push_back(Problem(text.message() + "; no " + path + " was made"));
      return;
    }
    if (!Written(path, *text, 0666, notes)) return;
    notes.push_back(Done("made " + path +
                         " with xscreensaver's list of savers and the puzzle"));
    return;
  }
  const std::optional<std::string> app_defaults = ReadAppDefaults(places);
  Result<ProgramsEdit> edit =
      AddModuleEntry(file.bytes, module_path, AsView(app_defaults));
  if (!edit) {
    notes.push_back(Problem("left " + path + " alone: " + edit.message()));
    return;
  }
  if (edit->change == ProgramsChange::kNone) {
    notes.push_back(Done(path + " already lists the puzzle"));
    return;
  }
  if (!Replaced(path, edit->text, file, notes)) return;
  notes.push_back(
      Done(edit->change == ProgramsChange::kMoved
               ? "pointed the puzzle's entry in " + path + " at " + module_path
               : "added the puzzle to the list in " + path));
}

// Whether a theme file found at `path` is the puzzle's; one that is not is
// noted and left alone.
bool IsOurTheme(const std::string& path, const ConfigFile& file,
                std::vector<Note>& notes) {
  if (file.found != Found::kFile || IsMateThemeEntry(file.bytes)) return true;
  notes.push_back(
      Problem(path + " is not the puzzle's theme; it was left alone"));
  return false;
}

void RegisterWithMate(const RegistrationPlaces& places,
                      const std::string& module_path, const std::string& path,
                      const ConfigFile& file, std::vector<Note>& notes) {
  const std::string entry = MateThemeEntry();
  if (file.found == Found::kNothing && !places.has_mate_screensaver) return;
  if (!IsOurTheme(path, file, notes)) return;
  if (file.found == Found::kNothing || file.bytes != entry) {
    std::error_code ignored;
    std::filesystem::create_directories(
        places.data_home + "/" + std::string(kMateThemeFolder), ignored);
    const bool written = file.found == Found::kFile
                             ? Replaced(path, entry, file, notes)
                             : Written(path, entry, 0666, notes);
    if (!written) return;
    notes.push_back(Done("wrote the MATE screen saver theme " + path));
  }
  std::error_code error;
  const bool linked = std::filesystem::read_symlink(std::string(kMateSaverPath),
                                                    error) == module_path;
  if (!linked) {
    notes.push_back(
        Done("the MATE screen saver runs the theme once this link exists: sudo "
             "ln -sf '" +
             module_path + "' " + std::string(kMateSaverPath)));
  }
}

void UnregisterFromXscreensaver(const RegistrationPlaces& places,
                                const std::string& module_path,
                                const std::string& path, const ConfigFile& file,
                                std::vector<Note>& notes) {
  if (file.found != Found::kFile) return;
  const std::optional<std::string> app_defaults = ReadAppDefaults(places);
  Result<ProgramsEdit> edit =
      RemoveModuleEntry(file.bytes, module_path, AsView(app_defaults));
  if (!edit) {
    notes.push_back(Problem("left " + path + " alone: " + edit.message()));
    return;
  }
  // An entry for this module with a name or options of the user's is the
  // user's: it stays, and they hear of it, as it runs a module that an
  // uninstall removes.
  if (ListsModule(edit->text, module_path)) {
    notes.push_back(Done("left your own entry for " + module_path + " in " +
                         path + ": it has a name or options of yours"));
  }
  // Entries that run the module from elsewhere belong to another install or
  // to a build of the user's; they stay, and the user hears of them, since
  // xscreensaver goes on offering the puzzle through them.
  for (const std::string& program :
       OtherModuleEntries(edit->text, module_path)) {
    notes.push_back(Done("left the entry for " + program + " in " + path +
                         ": it is not this install's"));
  }
  if (edit->change == ProgramsChange::kNone) return;
  if (app_defaults && IsUnchangedNewPreferences(edit->text, *app_defaults)) {
    if (Status removed = platform::RemoveConfigFile(path, &file); !removed) {
      notes.push_back(Problem(removed.message()));
    } else {
      notes.push_back(Done("removed " + path + ", which the installer made"));
    }
    return;
  }
  if (!Replaced(path, edit->text, file, notes)) return;
  notes.push_back(Done("took the puzzle out of the list in " + path));
}

void UnregisterFromMate(const RegistrationPlaces&,
                        const std::string& module_path, const std::string& path,
                        const ConfigFile& file, std::vector<Note>& notes) {
  if (file.found == Found::kFile && IsOurTheme(path, file, notes)) {
    if (Status removed = platform::RemoveConfigFile(path, &file); !removed) {
      notes.push_back(Problem(removed.message()));
    } else {
      notes.push_back(Done("removed the MATE screen saver theme " + path));
    }
  }
  std::error_code error;
  if (std::filesystem::read_symlink(std::string(kMateSaverPath), error) ==
      module_path) {
    notes.push_back(
        Done("the link for the MATE screen saver goes with: sudo rm " +
             std::string(kMateSaverPath)));
  }
}

}  // namespace

RegistrationPlaces RegistrationPlacesFromEnvironment() {
  RegistrationPlaces places;
  // An empty string marks a folder that is not known, which is what ForEachProgram tests. The
  // app_defaults field is not set here and keeps its built-in path.
  places.home = HomeFromEnvironment().value_or("");
  places.data_home = DataHomeFromEnvironment().value_or("");
  places.has_xscreensaver = IsOnPath("xscreensaver");
  places.has_mate_screensaver = IsOnPath("mate-screensaver");
  return places;
}

namespace {

using Step = void (*)(const RegistrationPlaces&, const std::string&,
                      const std::string&, const ConfigFile&,
                      std::vector<Note>&);

// xscreensaver's list lives in the home folder, MATE's themes in the data
// folder; a place that is not known is passed over, and so is a file that
// the installer may not edit.
std::vector<Note> ForEachProgram(const RegistrationPlaces& places,
                                 const std::string& module_path,
                                 Step xscreensaver, Step mate) {
  std::vector<Note> notes;
  const auto run = [&](const std::string& path, const std::string& what,
                       Step step) {
    if (std::optional<ConfigFile> file = ReadEditable(path, what, notes)) {
      step(places, module_path, path, *file, notes);
    }
  };
  if (!places.home.empty()) {
    run(PreferencesPath(places), "xscreensaver's list", xscreensaver);
  }
  if (!places.data_home.empty()) {
    run(ThemePath(places), "the MATE theme", mate);
  }
  return notes;
}

}  // namespace

std::vector<Note> RegisterModule(const RegistrationPlaces& places,
                                 const std::string& module_path) {
  return ForEachProgram(places, module_path, RegisterWithXscreensaver,
                        RegisterWithMate);
}

std::vector<Note> UnregisterModule(const RegistrationPlaces& places,
                                   const std::string& module_path) {
  return ForEachProgram(places, module_path, UnregisterFromXscreensaver,
                        UnregisterFromMate);
}

}  // namespace mozaru::setup
