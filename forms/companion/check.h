#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "forms/companion/args.h"

namespace mozaru::tool {

// `mozaru check [--data DIR]`: what the saver makes of jukugo.txt and
// Data.ini, and whether and when the idle launcher starts the saver.
// Exits 1 when part of the idiom file will be ignored (a skipped group, text in
// the lines left over at the end, a file that cannot be read), 0 otherwise.
Result<int> RunCheck(Args& args, std::ostream& out);

// Text from a user's file, made safe for a terminal: control characters,
// C1 controls and bidirectional overrides are shown as escapes, as are '\'
// and '"' so that the escapes cannot be forged.
std::string Printable(std::string_view utf8);

}  // namespace mozaru::tool
