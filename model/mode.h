#pragma once

#include <string_view>

namespace mozaru {

enum class Mode { kSaver, kPreview, kSettingsDialog, kConfigure, kNone };

// The screen-saver host's command lines: "/s" full screen, "/p <window>"
// preview, nothing for the settings, "/c..." for configuration. Only the
// first argument counts, and only the exact forms below: "/s:1" or "-s" start
// nothing.
Mode DecideMode(std::string_view first_argument);

// The mode for a whole argument vector (argv[0] is the program).
Mode DecideMode(int argc, const char* const* argv);

}  // namespace mozaru
