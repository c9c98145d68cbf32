/*
 * Joins the value of the programs resource into one string, line by line, then cuts that string
 * into entries and counts them until one has the path among its words. No state outlives a call. A
 * file without the resource and a list without the path both give nullopt.
 */
#include "tests/support/xscreensaver_list.h"

#include <string>

namespace mozaru::test {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// "programs", bare or after a class or a wildcard.
bool NamesProgramsList(std::string_view key) {
  key = Trimmed(key);
  return key == "programs" || key.ends_with(".programs") ||
         key.ends_with("*programs");
}

// The value of the first programs resource, its lines joined.
std::optional<std::string> ProgramsValue(std::string_view file) {
  std::optional<std::string> value;
  while (!file.empty()) {
    const size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    // On a last line without a line end, end is npos and end + 1 would wrap to 0, so the loop
    // would never advance.
    file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
    // A CR before the LF belongs to the line end.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Once the value has begun, each line continues it, even one that starts with '#'.
    if (!value) {
      const std::string_view start = Trimmed(line);
      const size_t colon = line.find(':');
      if (start.starts_with('#') || start.starts_with('!') ||
          colon == std::string_view::npos ||
          !NamesProgramsList(line.substr(0, colon))) {
        continue;
      }
      line.remove_prefix(colon + 1);
      value.emplace();
    }
    const bool continues = line.ends_with('\\');
    // Only the final backslash goes: "a \n\" keeps its written "\n", which still separates
    // entries.
    value->append(line.substr(0, line.size() - (continues ? 1 : 0)));
    if (!continues) break;
  }
  return value;
}

bool HasWord(std::string_view entry, std::string_view word) {
  while (!entry.empty()) {
    const size_t start = entry.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return false;
    entry.remove_prefix(start);
    const size_t end = entry.find_first_of(kBlanks);
    // Whole words are compared, so "/x/saver" does not match "/x/saver-old".
    if (entry.substr(0, end) == word) return true;
    entry.remove_prefix(end == std::string_view::npos ? entry.size() : end);
  }
  return false;
}

}  // namespace

std::optional<int> ModuleEntryNumber(std::string_view file,
                                     std::string_view module_path) {
  const std::optional<std::string> value = ProgramsValue(file);
  if (!value) return std::nullopt;
  std::string_view rest = *value;
  int number = 0;
  for (;;) {
    // Two characters, a backslash and an n, not a line feed.
    const size_t separator = rest.find("\\n");
    const std::string_view entry = rest.substr(0, separator);
    // Blank entries take no number: in "a\n\nb", b is 2.
    if (!Trimmed(entry).empty()) {
      ++number;
      if (HasWord(entry, module_path)) return number;
    }
    if (separator == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(separator + 2);
  }
}

}  // namespace mozaru::test
