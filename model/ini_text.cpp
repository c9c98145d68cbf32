/*
 * Finds and changes single values in INI text held in memory. Reader and editor split the text the
 * same way and sort its lines through the same helpers, so they agree on which line holds a key.
 * The reader returns a view into the caller's text, which must outlive it. The editor first scans
 * for the place to change and then rebuilds the text line by line. It does not check the names and
 * value it is given; IsWritableIniEntry() is the test to make beforehand.
 */
#include "model/ini_text.h"

#include <optional>
#include <vector>

#include "base/text.h"

namespace mozaru {
namespace {

// Folds A to Z only, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The section a header line opens, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view trimmed = Trim(line, ByteOrderMark::kBlank);
  if (!trimmed.starts_with('[')) return std::nullopt;
  const size_t close = trimmed.find(']');
  // A line with "[" but no "]" is no header and can still be an entry: "[x=1" sets the key "[x".
  if (close == std::string_view::npos) return std::nullopt;
  // What follows the first "]" is ignored, so "[a] note" opens section "a".
  return Trim(trimmed.substr(1, close - 1), ByteOrderMark::kBlank);
}

// The key an entry line sets, or nothing for comments and other lines.
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view trimmed = Trim(line, ByteOrderMark::kBlank);
  // A comment sign counts only at the start of a line; in "a=1 ; note" the value is "1 ; note".
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
    return std::nullopt;
  }
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(trimmed.substr(0, equals), ByteOrderMark::kBlank);
}

// The text after the first '=', without the spaces and tabs around it.
std::string_view ValueOf(std::string_view line) {
  // Callers pass lines that KeyName() accepted, so an "=" is present. Later ones belong to the
  // value: "a=b=c" yields "b=c".
  std::string_view value = line.substr(line.find('=') + 1);
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  value.remove_prefix(first);
  return value.substr(0, value.find_last_not_of(" \t") + 1);
}

}  // namespace

std::optional<std::string_view> GetIniValue(std::string_view text,
                                            std::string_view section,
                                            std::string_view key) {
  text = text.substr(0, text.find('\0'));
  std::optional<std::string_view> value;
  bool in_section = false;
  for (const TextLine& line : SplitLines(text, LineEnds::kCrLfLfOrCr)) {
    if (const auto name = SectionName(line.content)) {
      in_section = SameName(*name, section);
      continue;
    }
    if (!in_section) continue;
    if (const auto name = KeyName(line.content); name && SameName(*name, key)) {
      value = ValueOf(line.content);
    }
  }
  return value;
}

bool IsWritableIniEntry(std::string_view section, std::string_view key,
                        std::string_view value) {
  // The explicit length keeps the NUL in the set; built from the bare literal, the view would stop
  // before it.
  constexpr std::string_view kLineEnds("\r\n\0", 3);
  return !section.empty() && !key.empty() &&
         section.find_first_of(kLineEnds) == std::string_view::npos &&
         key.find_first_of(kLineEnds) == std::string_view::npos &&
         value.find_first_of(kLineEnds) == std::string_view::npos &&
         section.find(']') == std::string_view::npos &&
         key.find('=') == std::string_view::npos;
}

std::string SetIniValue(std::string_view text, std::string_view section,
                        std::string_view key, std::string_view value) {
  const std::vector<TextLine> lines = SplitLines(text, LineEnds::kCrLfLfOrCr);
  // The first line that has an end decides the style for added lines, even where the text mixes
  // several.
  std::string_view line_end = "\n";
  for (const TextLine& line : lines) {
    if (!line.end.empty()) {
      line_end = line.end;
      break;
    }
  }

  std::optional<size_t> key_line;     // the entry to change
  std::optional<size_t> section_end;  // last entry line of the section
  bool in_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionName(lines[i].content)) {
      in_section = SameName(*name, section);
      // The header itself counts, so a key added to an empty section lands right below it.
      if (in_section) section_end = i;
      continue;
    }
    if (!in_section) continue;
    // Blank lines do not move the mark, so a new key goes above the gap before the next section.
    // Comment lines do move it.
    if (!Trim(lines[i].content, ByteOrderMark::kBlank).empty()) section_end = i;
    if (const auto name = KeyName(lines[i].content);
        name && SameName(*name, key)) {
      key_line = i;
    }
  }

  std::string result;
  result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
  const std::string entry = std::string(key) + "=" + std::string(value);
  for (size_t i = 0; i < lines.size(); ++i) {
    // An empty `key_line` equals no index, so without a match every line is copied.
    if (key_line == i) {
      // Keep the key as the user wrote it, with any spaces around '='.
      const std::string_view content = lines[i].content;
      // The rest of the line is replaced, trailing blanks included: "Key = old  " becomes "Key =
      // new".
      size_t value_start = content.find('=') + 1;
      while (value_start < content.size() &&
             (content[value_start] == ' ' || content[value_start] == '\t')) {
        ++value_start;
      }
      result.append(content.substr(0, value_start));
      result.append(value);
    } else {
      result.append(lines[i].content);
    }
    std::string_view end = lines[i].end;
    // The new entry follows the section's last line. If that line had no end, it gets one and the
    // entry goes without: "[s]" becomes "[s]", a line end and "k=v", so the text still lacks a
    // final line end.
    if (!key_line && section_end == i) {
      if (end.empty()) end = line_end;
      result.append(end);
      result.append(entry);
      end = lines[i].end.empty() ? std::string_view() : line_end;
    }
    result.append(end);
  }
  if (!section_end) {
    // A non-empty result means there was at least one line, which makes `lines.back()` valid. The
    // added line end keeps the header from being glued to an unfinished last line.
    if (!result.empty() && lines.back().end.empty()) result.append(line_end);
    result.append("[").append(section).append("]").append(line_end);
    result.append(entry).append(line_end);
  }
  return result;
}

}  // namespace mozaru
