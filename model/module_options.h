#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/settings.h"

namespace mozaru {

// The command line of mozaru-xscreensaver, the saver as an xscreensaver
// module. Every option comes in a single-dash form (as xscreensaver's own
// modules spell them) and a double-dash form, and an option given twice
// counts with its last value. A setting that the command line leaves out
// comes from Data.ini (ApplyOverrides puts the command line's on top), so
// that one settings dialog still serves both hosts.
// The settings come from the options that the settings table names:
// --interval MS, --[no-]colour-by-idiom, --[no-]only-user-idioms.
struct ModuleOptions : SettingsOverrides {
  std::optional<uint32_t> window_id;  // --window-id ID
  bool root = false;                  // --root
  bool help = false;                  // --help

  bool operator==(const ModuleOptions&) const = default;
};

// argv[0] is the program. Unknown options, stray words, a missing value and
// a value that is not what the option takes are errors, which say what was
// wrong.
Result<ModuleOptions> ParseModuleOptions(int argc, const char* const* argv);

// An X window id as hosts write it: "0x" or "0X" and hex digits, or decimal
// digits, the whole text and nothing else, within 32 bits and not zero.
std::optional<uint32_t> ParseWindowId(std::string_view text);

// Where the module draws.
enum class DrawTargetKind {
  kOwnWindow,   // a window of its own, when no host gives one
  kWindow,      // a window that a host lends it
  kRootWindow,  // the screen's root window
};

struct DrawTarget {
  DrawTargetKind kind = DrawTargetKind::kOwnWindow;
  uint32_t window = 0;  // for kWindow

  bool operator==(const DrawTarget&) const = default;
};

// An explicit --window-id wins. --root means the host's window when
// xscreensaver names one in XSCREENSAVER_WINDOW, else the root window.
// Without either, the module draws into XSCREENSAVER_WINDOW when it is set
// and opens a window of its own when not. `xscreensaver_window` is the
// variable's value, or null when it is unset; an empty value counts as
// unset, and one that is not a window id is an error.
Result<DrawTarget> ChooseDrawTarget(const ModuleOptions& options,
                                    const char* xscreensaver_window);

// The text that --help prints.
std::string ModuleUsage(std::string_view program);

}  // namespace mozaru
