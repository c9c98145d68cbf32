#pragma once

#include <string>
#include <string_view>

namespace mozaru {

// Sets one value in the text of an INI file and leaves every other byte as
// it was: comments, blank lines, other sections and keys, and lines that are
// no entry at all. A file that a user edited by hand loses nothing when the
// settings are saved.
//
// Section and key names compare without regard to ASCII case, as the
// reader does. Where a key stands more than once, the last one (the one the
// reader takes) is changed. A missing key is added at the end of the last
// matching section, a missing section at the end of the text. New lines use
// the line end that the text already uses (LF in an empty text).
std::string SetIniValue(std::string_view text, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace mozaru
