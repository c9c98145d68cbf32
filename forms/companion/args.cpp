/*
 * Turns the words after a command into checked option values. The methods for folders, numbers and
 * seeds all get their text through Value, which uses up one word of the list. The caller takes the
 * option's own name with Next beforehand, so that the word read here is its value.
 */
#include "forms/companion/args.h"

#include <charconv>
#include <limits>
#include <utility>

namespace mozaru::tool {

Result<std::string> Args::Value(std::string_view option) {
  // Next does not look for the end of the list, so Done is asked first. A word that looks like an
  // option is taken all the same: "--data --seed" gives the folder "--seed/".
  if (Done()) return Error{std::string(option) + " needs a value"};
  return std::string(Next());
}

Result<std::string> Args::Folder(std::string_view option) {
  Result<std::string> folder = Value(option);
  if (!folder) return folder;
  // This comes before back(), which must not be called on an empty string.
  if (folder->empty()) return Error{std::string(option) + " needs a folder"};
  if (folder->back() != '/') *folder += '/';
  return folder;
}

Result<platform::DataFolders> Args::Data(std::string_view option) {
  MOZARU_TRY_ASSIGN(std::string folder, Folder(option));
  return platform::DataFoldersIn(std::move(folder));
}

Result<int64_t> Args::Integer(std::string_view option, int64_t min,
                              int64_t max) {
  MOZARU_TRY_ASSIGN(const std::string text, Value(option));
  return ParseInteger(option, text, min, max);
}

Result<uint64_t> Args::Seed(std::string_view option) {
  const Result<std::string> text = Value(option);
  if (!text) return text.error();
  uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(text->data(), text->data() + text->size(), value);
  // from_chars stops at the first character that is no digit, so "12x" gives 12 without an error
  // and only the end pointer shows the rest.
  if (text->empty() || error != std::errc() ||
      end != text->data() + text->size()) {
    return Error{std::string(option) + ": '" + *text +
                 "' is not a whole number from 0 to " +
                 std::to_string(std::numeric_limits<uint64_t>::max())};
  }
  return value;
}

Result<int64_t> ParseInteger(std::string_view option, std::string_view text,
                             int64_t min, int64_t max) {
  int64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size() || value < min || value > max) {
    return Error{std::string(option) + ": '" + std::string(text) +
                 "' is not a whole number from " + std::to_string(min) +
                 " to " + std::to_string(max)};
  }
  return value;
}

}  // namespace mozaru::tool
