#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/saver_form.h"
#include "model/generator.h"
#include "model/idiom_list.h"
#include "model/layout.h"
#include "model/settings.h"
#include "platform/program_folder.h"

namespace mozaru {

// What a run of the puzzle reads once, at its start, from the data folder:
// the user's idioms first, then the settings, which depend on how many
// idioms there are. The saver, the xscreensaver module and the companion
// command line all start this way.
struct SaverStart {
  platform::DataFolders folders;
  IdiomList user_idioms;
  SaverSettings settings;
};

// `adjust` may change what Data.ini says before the saver's own corrections
// apply (the module's command-line options do).
using SettingsAdjustment = std::function<SettingsValues(SettingsValues)>;
SaverStart ReadSaverStart(const platform::DataFolders& folders,
                          const SettingsAdjustment& adjust = {});

// The saver form for one screen, built from what was read. `on_read` is the
// form's (see TMozaruSaverForm).
std::unique_ptr<TMozaruSaverForm> CreateSaverForm(const Layout& layout,
                                                  const SaverStart& start,
                                                  Generator& generator,
                                                  BackgroundRead on_read = {});

}  // namespace mozaru
