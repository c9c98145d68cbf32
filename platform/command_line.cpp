/*
 * Answers the two standard options on stdout and words errors on stderr, leaving it to the caller
 * to exit with the code returned.
 */
#include "platform/command_line.h"

#include <cstdio>
#include <string>

#include "base/version.h"

namespace mozaru::platform {

std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv,
                                       std::string_view name,
                                       std::string_view usage) {
  // With no argument there is no argv[1] to compare.
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (first == "--help") {
    // A string_view need not end in a null byte, so its length goes along here and in the formats
    // below.
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(),
                kVersion);
    return 0;
  }
  return std::nullopt;
}

void PrintUsageError(std::string_view name, std::string_view problem,
                     std::string_view usage) {
  // Without a newline, find gives npos and the whole usage counts as the first line.
  const std::string_view first_line = usage.substr(0, usage.find('\n'));
  std::fprintf(stderr, "%.*s: %.*s\n%.*s\n(--help tells more)\n",
               static_cast<int>(name.size()), name.data(),
               static_cast<int>(problem.size()), problem.data(),
               static_cast<int>(first_line.size()), first_line.data());
}

int PrintFailure(std::string_view name, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(name.size()),
               name.data(), static_cast<int>(message.size()), message.data());
  return 1;
}

}  // namespace mozaru::platform
