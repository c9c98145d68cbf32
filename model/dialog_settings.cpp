/*
 * Converts between the dialog's track bar position and the interval in milliseconds that the
 * settings file holds, passing both check boxes through unchanged.
 */
#include "model/dialog_settings.h"

#include <exception>

#include "model/settings_file.h"

namespace mozaru {

DialogSettings LoadDialogSettings(const std::string& settings_path) {
  try {
    const SettingsValues values = ReadSettingsFile(settings_path);
    return {IntervalToPosition(values.interval_ms), values.colour_by_idiom,
            values.only_user_idioms};
  } catch (const std::exception&) {
    // Nothing read so far is kept: a failure gives the defaults for all three values together.
    return {};
  }
}

std::optional<std::string> SaveDialogSettings(const std::string& settings_path,
                                              const DialogSettings& settings) {
  return SaveSettings(settings_path,
                      {PositionToInterval(settings.position),
                       settings.colour_by_idiom, settings.only_user_idioms});
}

}  // namespace mozaru
