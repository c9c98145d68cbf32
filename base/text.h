#pragma once

#include <string_view>
#include <vector>

namespace mozaru {

// The blanks that plain-text configuration files allow around names and
// values: space and tab.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a UTF-8 byte order mark at the start counts as blank. A Windows
// editor opens an INI file with one; an X resource file never has one and
// would treat it as text.
enum class ByteOrderMark { kText, kBlank };

// `text` without the blanks at either end.
std::string_view Trim(std::string_view text,
                      ByteOrderMark mark = ByteOrderMark::kText);

// Which bytes end a line. An INI file from Windows or an old Mac may end its
// lines in CR LF, LF or CR alone; X resource files end them in LF, and a CR
// before it (or a CR closing the file) belongs to the line end.
enum class LineEnds { kCrLfLfOrCr, kLineFeed };

struct TextLine {
  std::string_view content;  // without its line end
  std::string_view end;      // the line end; empty for a last unended line
};

// The lines of `text`, views into it; the contents and line ends of all of
// them put together give `text` again.
std::vector<TextLine> SplitLines(std::string_view text, LineEnds ends);

}  // namespace mozaru
