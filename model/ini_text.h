#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mozaru {

// Reading and editing INI text share one view of its lines, as the profile
// functions of the platform of origin do: a line "[name]" opens a section,
// a line "key=value" outside comments (';' or '#') is an entry, spaces and
// tabs around names and values do not count, and every other line is left
// alone. Because the reader and the editor see the same lines, a value that
// is written is the value that is read back.

// The value of `key` in `section`, or nothing when no such entry stands in
// the text. Section and key names compare without regard to ASCII case, a
// section may stand more than once, and where a key does, the last one
// counts. A NUL byte ends the text.
std::optional<std::string_view> GetIniValue(std::string_view text,
                                            std::string_view section,
                                            std::string_view key);

// Whether an entry can be written as one line that reads back as itself:
// names not empty, and no line end or NUL anywhere, no ']' in the section
// and no '=' in the key.
bool IsWritableIniEntry(std::string_view section, std::string_view key,
                        std::string_view value);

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
