#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp932.h"
#include "model/idiom_list.h"

namespace mozaru {

// The user's own idioms come from jukugo.txt in the data folder: groups of
// three lines (idiom, meaning, reading), in UTF-8 or in Shift-JIS as written
// by older Japanese editors.

enum class TextEncoding { kUtf8, kUtf8WithBom, kCp932 };

// The most bytes of jukugo.txt that are read: a few hundred thousand
// idioms, far more than anyone writes by hand, in a few tenths of a second.
// The saver, the module and `mozaru check` all stop there, so that a huge
// or sparse file costs them neither the memory nor the time of its size.
inline constexpr int64_t kUserIdiomFileLimit = int64_t{32} << 20;

// Why the text ends where it does.
enum class TextEnd {
  kEndOfFile,
  kNulByte,    // a NUL byte ends the text; what follows it is not read
  kSizeLimit,  // the file goes on after kUserIdiomFileLimit bytes
};

// A group left out because its idiom line is not four characters.
struct SkippedGroup {
  int64_t line = 0;    // 1-based number of the idiom line
  int64_t length = 0;  // in characters: a surrogate pair counts once
  std::u16string idiom;
};

// Only the first skipped groups are described one by one, so that a huge
// file of short lines cannot make the list outgrow the file itself.
inline constexpr int kSkippedGroupDetails = 1000;

struct UserIdiomFile {
  TextEnd text_end = TextEnd::kEndOfFile;
  int64_t text_bytes = 0;  // the bytes taken as text, before the end
  int64_t file_bytes = 0;  // the file's size
  TextEncoding encoding = TextEncoding::kUtf8;
  int64_t line_count = 0;    // lines after the NUL cut and the line split
  int64_t dropped_tail = 0;  // 0, 1 or 2 lines after the last full group
  // Whether any dropped line holds more than nothing; a lone empty line
  // after the last group is the usual trailing blank line of an editor.
  bool dropped_text = false;
  IdiomList idioms;
  std::vector<int64_t> idiom_lines;  // 1-based idiom line of each entry
  int64_t skipped_count = 0;
  std::vector<SkippedGroup> skipped;  // the first kSkippedGroupDetails
};

// Lines end at CR LF, LF or CR; a NUL byte ends the text. A file that is
// valid UTF-8, with or without a byte order mark, is read as UTF-8 and any
// other file as code page 932, bytes it does not map becoming U+FFFD.
// Lines are kept whole, spaces and tabs included, and taken in threes from
// the first; a group counts only when its idiom line is exactly four
// characters (code points, so that a character outside the BMP, two UTF-16
// code units, is one tile), and the one or two lines after the last group
// are dropped.
//
// `cp932` gives the code page's table (the platform's Cp932FromIconv), asked
// only for a file read as code page 932.
//
// `done_before`, when given, is told now and then the offset in `bytes`
// before which nothing will be read again, so that a caller holding a huge
// file can give that memory back while the idioms take its place.
using Cp932Source = std::function<const Cp932Table&()>;
using BytesDone = std::function<void(size_t offset)>;
UserIdiomFile ParseUserIdioms(std::string_view bytes, const Cp932Source& cp932,
                              const BytesDone& done_before = {});

// `data_folder` ends with '/'.
std::string UserIdiomPath(const std::string& data_folder);

}  // namespace mozaru
