#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "model/user_idioms.h"
#include "platform/cp932_table.h"
#include "tests/fuzz/fuzz_support.h"

namespace mozaru::fuzz {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The lines as the file format defines them, split without the reader's
// code: CR LF, LF and CR each end one line, and a text that does not end
// with one has a last line without it.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsLineEnd(text[i])) continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool HasSurrogate(std::u16string_view text) {
  for (const char16_t u : text) {
    if (u >= 0xD800 && u <= 0xDFFF) return true;
  }
  return false;
}

bool HoldsLineBreakOrNul(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) !=
         std::u16string_view::npos;
}

// The characters of a line, counted without the reader's code: in UTF-8 one
// per byte that is not a continuation byte, in code page 932 one per decoded
// unit, since its characters all lie in the BMP.
int64_t CharacterCount(TextEncoding encoding, std::string_view bytes,
                       std::u16string_view decoded) {
  if (encoding == TextEncoding::kCp932) {
    return static_cast<int64_t>(decoded.size());
  }
  return std::count_if(bytes.begin(), bytes.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
}

// What one decoded line must be, given the bytes it came from.
void CheckLine(TextEncoding encoding, std::string_view bytes,
               std::u16string_view decoded) {
  FUZZ_CHECK(!HoldsLineBreakOrNul(decoded));
  if (encoding == TextEncoding::kCp932) {
    // Every code page 932 character is one or two bytes and one UTF-16
    // unit, and ASCII stays itself.
    FUZZ_CHECK(decoded.size() <= bytes.size());
    FUZZ_CHECK(!HasSurrogate(decoded));
    if (IsAscii(bytes)) {
      FUZZ_CHECK(decoded.size() == bytes.size());
      for (size_t i = 0; i < bytes.size(); ++i) {
        FUZZ_CHECK(decoded[i] == static_cast<char16_t>(bytes[i]));
      }
    }
  } else {
    // Valid UTF-8 decodes without loss: back to UTF-8 it is the same bytes.
    FUZZ_CHECK(Utf16ToUtf8(decoded) == bytes);
  }
}

void FuzzOne(std::string_view bytes) {
  const UserIdiomFile file = ParseUserIdioms(bytes, platform::Cp932FromIconv);

  std::string_view text = bytes.substr(0, bytes.find('\0'));
  TextEncoding expected = TextEncoding::kCp932;
  if (text.starts_with(kBom) && IsWellFormedUtf8(text.substr(kBom.size()))) {
    expected = TextEncoding::kUtf8WithBom;
  } else if (IsWellFormedUtf8(text)) {
    expected = TextEncoding::kUtf8;
  }
  FUZZ_CHECK(file.encoding == expected);
  if (expected == TextEncoding::kUtf8WithBom) text.remove_prefix(kBom.size());

  // Every line is in a full group or in the dropped tail.
  const std::vector<std::string_view> lines = SplitLines(text);
  const auto line_count = static_cast<int64_t>(lines.size());
  FUZZ_CHECK(file.line_count == line_count);
  FUZZ_CHECK(file.dropped_tail == line_count % 3);
  const int64_t groups = line_count / 3;
  FUZZ_CHECK(static_cast<int64_t>(file.idioms.size()) + file.skipped_count ==
             groups);
  bool dropped_text = false;
  for (int64_t i = groups * 3; i < line_count; ++i) {
    if (!lines[static_cast<size_t>(i)].empty()) dropped_text = true;
  }
  FUZZ_CHECK(file.dropped_text == dropped_text);

  // Accepted idioms are exactly four characters and come from the lines
  // named.
  FUZZ_CHECK(file.idiom_lines.size() == file.idioms.size());
  // No group is both accepted and skipped.
  std::vector<bool> group_seen(static_cast<size_t>(groups));
  const auto see_group = [&](int64_t line) {
    const auto group = static_cast<size_t>(line / 3);
    FUZZ_CHECK(!group_seen[group]);
    group_seen[group] = true;
  };
  int64_t previous_line = 0;
  for (size_t i = 0; i < file.idioms.size(); ++i) {
    const IdiomView entry = file.idioms[i];
    const int64_t line = file.idiom_lines[i];
    FUZZ_CHECK(line > previous_line && line % 3 == 1 && line + 2 <= line_count);
    previous_line = line;
    see_group(line);
    const auto at = static_cast<size_t>(line - 1);
    FUZZ_CHECK(CharacterCount(file.encoding, lines[at], entry.idiom) == 4);
    CheckLine(file.encoding, lines[at], entry.idiom);
    CheckLine(file.encoding, lines[at + 1], entry.meaning);
    CheckLine(file.encoding, lines[at + 2], entry.reading);
  }

  // Skipped groups: counted in full, described up to the limit.
  FUZZ_CHECK(file.skipped_count >= 0);
  FUZZ_CHECK(static_cast<int64_t>(file.skipped.size()) ==
             std::min<int64_t>(file.skipped_count, kSkippedGroupDetails));
  previous_line = 0;
  for (const SkippedGroup& group : file.skipped) {
    FUZZ_CHECK(group.line > previous_line && group.line % 3 == 1 &&
               group.line + 2 <= line_count);
    previous_line = group.line;
    see_group(group.line);
    const std::string_view idiom_line =
        lines[static_cast<size_t>(group.line - 1)];
    FUZZ_CHECK(group.length != 4);
    FUZZ_CHECK(group.length ==
               CharacterCount(file.encoding, idiom_line, group.idiom));
    CheckLine(file.encoding, idiom_line, group.idiom);
  }
}

}  // namespace
}  // namespace mozaru::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mozaru::fuzz::FuzzOne(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
