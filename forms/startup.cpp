/*
 * Reads the idioms and settings of one data folder into a SaverStart, then builds saver forms from
 * it, so that one read can serve several forms.
 */
#include "forms/startup.h"

#include <utility>

#include "forms/settings_file.h"
#include "forms/user_file.h"

namespace mozaru {

SaverStart ReadSaverStart(const platform::DataFolders& folders,
                          const SettingsAdjustment& adjust) {
  SaverStart start;
  start.folders = folders;
  start.user_idioms = LoadUserIdioms(folders.data);
  SettingsValues values = ReadSettingsFile(SettingsPath(folders.data));
  // An empty function tests false, so without an adjustment the file's values pass unchanged.
  // Adjusted values still go through ToSaverSettings like those from the file.
  if (adjust) values = adjust(std::move(values));
  start.settings =
      ToSaverSettings(values, static_cast<int>(start.user_idioms.size()));
  return start;
}

std::unique_ptr<TMozaruSaverForm> CreateSaverForm(const Layout& layout,
                                                  const SaverStart& start,
                                                  Generator& generator,
                                                  BackgroundRead on_read) {
  return std::make_unique<TMozaruSaverForm>(layout, start.folders,
                                            start.user_idioms, start.settings,
                                            generator, std::move(on_read));
}

}  // namespace mozaru
