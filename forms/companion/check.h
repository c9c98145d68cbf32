#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "forms/companion/args.h"

namespace mozaru::tool {

// `mozaru check [--data DIR]`: what the saver makes of jukugo.txt and
// Data.ini, and, when the idle launcher starts with the session, its wait.
// Exits 1 when part of the idiom file will be ignored (a skipped group, text in
// the lines left over at the end, a file that cannot be read), 0 otherwise.
Result<int> RunCheck(Args& args, std::ostream& out);

// The idle launcher's lines for its autostart entry at `path`: the wait,
// whether the session starts it, and, on GNOME (a blank delay given), the
// warning the launcher gives when GNOME would blank before the wait.
void ReportIdleLauncher(std::string_view path, std::string_view entry,
                        std::optional<uint32_t> gnome_idle_delay,
                        std::ostream& out);

// Text from a user's file, made safe for a terminal: control characters,
// C1 controls and bidirectional overrides are shown as escapes, as are '\'
// and '"' so that the escapes cannot be forged.
std::string Printable(std::string_view utf8);

}  // namespace mozaru::tool
