#pragma once

#include <optional>
#include <string_view>

namespace mozaru::platform {

// What every program answers when its first argument is --help or
// --version: the usage on stdout, or one line "NAME VERSION" with the
// project's version. Returns the exit code (0) when it answered, none when
// the first argument is neither, so the program goes on.
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv,
                                       std::string_view name,
                                       std::string_view usage);

// Tells on stderr what was wrong with the command line, as "NAME: PROBLEM",
// followed by the first line of the usage and a pointer to --help.
void PrintUsageError(std::string_view name, std::string_view problem,
                     std::string_view usage);

// Tells on stderr why the program cannot go on, as "NAME: MESSAGE", and
// gives the exit code for it, 1.
int PrintFailure(std::string_view name, std::string_view message);

}  // namespace mozaru::platform
