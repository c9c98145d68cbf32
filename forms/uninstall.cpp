#include "forms/uninstall.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "forms/install.h"

namespace mozaru::setup {

std::vector<Note> Uninstall(const RegistrationPlaces& places,
                            const std::string& target_folder) {
  namespace fs = std::filesystem;
  std::vector<Note> notes =
      UnregisterModule(places, target_folder + "/" + kModuleName);
  bool found = false;
  for (const char* name : {kSaverName, kSettingsName, kModuleName}) {
    const std::string path = target_folder + "/" + name;
    std::error_code error;
    // remove() takes a link away without touching what it points to.
    if (fs::remove(path, error)) {
      found = true;
      notes.push_back({Note::Kind::kDone, "removed " + path});
    } else if (error) {
      found = true;
      notes.push_back({Note::Kind::kProblem,
                       "cannot remove " + path + ": " + error.message()});
    }
  }
  // The translations go with the programs that read them: each catalogue
  // of ours, then whatever folders that leaves empty.
  const fs::path locale = fs::path(target_folder) / kLocaleFolder;
  std::vector<fs::path> languages;
  std::error_code listed;
  for (const fs::directory_entry& language :
       fs::directory_iterator(locale, listed)) {
    languages.push_back(language.path());
  }
  for (const fs::path& language : languages) {
    std::error_code error;
    const fs::path catalogue = language / kCatalogueName;
    if (fs::remove(catalogue, error)) {
      notes.push_back({Note::Kind::kDone, "removed " + catalogue.string()});
    } else if (error) {
      notes.push_back(
          {Note::Kind::kProblem,
           "cannot remove " + catalogue.string() + ": " + error.message()});
    }
    fs::remove(catalogue.parent_path(), error);
    fs::remove(language, error);
  }
  std::error_code ignored;
  fs::remove(locale, ignored);
  // The icon in the user's icon theme, and the folders of ours that leaves
  // empty; the theme's folders of other programs' icons stay.
  if (!places.data_home.empty()) {
    const fs::path theme = fs::path(places.data_home) / kIconTheme;
    std::vector<fs::path> sizes;
    for (const fs::directory_entry& size :
         fs::directory_iterator(theme, listed)) {
      sizes.push_back(size.path());
    }
    for (const fs::path& size : sizes) {
      for (const char* name : kIconNames) {
        std::error_code error;
        const fs::path icon = size / name;
        if (fs::remove(icon, error)) {
          notes.push_back({Note::Kind::kDone, "removed " + icon.string()});
        }
        fs::remove(icon.parent_path(), error);
      }
      fs::remove(size, ignored);
    }
    fs::remove(theme, ignored);
    fs::remove(theme.parent_path(), ignored);
  }
  if (!found) {
    // Said first: the notes above it may name an install elsewhere that
    // the user meant to take out.
    notes.insert(notes.begin(), {Note::Kind::kProblem,
                                 "nothing was installed in " + target_folder});
  }
  const std::string data_folder = target_folder + "/MozaruData";
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(data_folder, error))) {
    notes.push_back(
        {Note::Kind::kDone,
         "kept " + data_folder +
             ": your settings (Data.ini), your idioms (jukugo.txt) and the "
             "pictures stay there; delete that folder yourself when you no "
             "longer want them"});
  } else {
    // Nothing of the user's is left, so the empty folder goes too.
    fs::remove(target_folder, error);
  }
  return notes;
}

}  // namespace mozaru::setup
