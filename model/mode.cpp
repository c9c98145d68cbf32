/*
 * Maps the first command-line argument to a mode, by exact or prefix comparison.
 */
#include "model/mode.h"

namespace mozaru {

Mode DecideMode(std::string_view a) {
  if (a == "/s" || a == "/S") return Mode::kSaver;
  if (a == "/p" || a == "/P") return Mode::kPreview;
  if (a.empty()) return Mode::kSettingsDialog;
  if (a.starts_with("/c") || a.starts_with("/C")) return Mode::kConfigure;
  return Mode::kNone;
}

Mode DecideMode(int argc, const char* const* argv) {
  // A missing argument becomes the empty view, which selects kSettingsDialog.
  return DecideMode(argc > 1 ? std::string_view(argv[1]) : std::string_view());
}

}  // namespace mozaru
