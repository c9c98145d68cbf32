/*
 * Takes option values off the command line and checks them, reporting a mistake as a UsageError
 * that names the option.
 */
#include "forms/companion/args.h"

#include <charconv>
#include <limits>

namespace mozaru::tool {

std::string Args::Value(std::string_view option) {
  if (Done()) throw UsageError(std::string(option) + " needs a value");
  return std::string(Next());
}

std::string Args::Folder(std::string_view option) {
  std::string folder = Value(option);
  if (folder.empty()) throw UsageError(std::string(option) + " needs a folder");
  // Gives "data" and "data/" the same form, so a file name can be appended directly.
  if (folder.back() != '/') folder += '/';
  return folder;
}

int64_t ParseInteger(std::string_view option, std::string_view text,
                     int64_t min, int64_t max) {
  int64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use: "12x" yields 12 without an error, and
  // the test on the end pointer refuses it.
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size() || value < min || value > max) {
    throw UsageError(std::string(option) + ": '" + std::string(text) +
                     "' is not a whole number from " + std::to_string(min) +
                     " to " + std::to_string(max));
  }
  return value;
}

uint64_t ParseSeed(std::string_view text) {
  uint64_t value = 0;
  // With an unsigned target from_chars takes no minus sign, so "-1" is refused rather than wrapped
  // to a huge seed.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size()) {
    throw UsageError("--seed: '" + std::string(text) +
                     "' is not a whole number from 0 to " +
                     std::to_string(std::numeric_limits<uint64_t>::max()));
  }
  return value;
}

}  // namespace mozaru::tool
