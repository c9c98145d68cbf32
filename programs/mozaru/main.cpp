// mozaru: the saver's companion command line. It drives the same engine as
// the saver, without a window.
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/companion/args.h"
#include "forms/companion/check.h"
#include "forms/companion/preview_picture.h"
#include "forms/companion/render.h"
#include "forms/companion/trace.h"
#include "platform/command_line.h"
#include "platform/i18n.h"

namespace {

using mozaru::Error;
using mozaru::Result;
using namespace mozaru::tool;

// CommandUsage cuts this text up, so its layout matters: a command's entry starts with "mozaru "
// after nothing but "usage:" or spaces, and the lines that continue it are indented and must not
// contain "mozaru ".
constexpr char kUsage[] =
    "usage: mozaru idioms\n"
    "       mozaru trace [--seed N] [--puzzles P] [--moves] [--data DIR]\n"
    "       mozaru render [--seed N] [--ticks T] [--size WxH] [--dpi P]\n"
    "                     [--scale S] [--fit] [--data DIR] -o FILE.png\n"
    "       mozaru record [--seed N] [--ticks T] [--size WxH] [--dpi P]\n"
    "                     [--scale S] [--fit] [--data DIR] -o DIR\n"
    "       mozaru preview-picture [--data DIR] -o FILE.jpg\n"
    "       mozaru check [--data DIR]\n"
    "       mozaru --help | --version\n";

// The usage of one command: its lines of kUsage, the first one beginning
// with "usage: ". Empty for a command that kUsage does not name.
std::string CommandUsage(const std::string& command) {
  std::string usage;
  bool inside = false;
  std::string_view rest = kUsage;
  while (!rest.empty()) {
    // The text ends in a newline, so `rest` is empty after the last line and the loop stops there.
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    const size_t name = line.find("mozaru ");
    // Only an entry's first line passes: in "usage: mozaru idioms" the search from column 6 skips
    // one space and stops at 7, where the name was found. Other lines leave `inside` as it was,
    // which is how render's second line stays with its first.
    if (name != std::string_view::npos &&
        line.find_first_not_of(' ', line.starts_with("usage:") ? 6 : 0) ==
            name) {
      const std::string_view words = line.substr(name + 7);
      // The whole word has to match: "idioms" equals its line, "render" is followed by a space,
      // and "rend" finds nothing.
      inside = words == command || words.starts_with(command + " ");
      // Drops the seven columns before the name; the same width is put back below, so continuation
      // lines, copied as they are, still line up.
      if (inside) line = line.substr(name);
      if (inside && usage.empty()) {
        usage += "usage: ";
      } else if (inside) {
        usage += "       ";
      }
    }
    if (inside) {
      usage += line;
      usage += '\n';
    }
  }
  return usage;
}

bool AsksForHelp(const std::vector<std::string>& words) {
  // Looks at every word, so a "-h" meant as the value of an option counts as well.
  for (const std::string& word : words) {
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

// The number is the exit code of the program; an error instead makes main print the message with
// the full usage and exit with 2.
Result<int> RunCommand(const std::string& command, Args& args) {
  if (command == "idioms") return RunIdioms(args, std::cout);
  if (command == "trace") return RunTrace(args, std::cout);
  if (command == "check") return RunCheck(args, std::cout);
  if (command == "render") return RunRender(args, std::cout);
  if (command == "record") return RunRecord(args, std::cout);
  if (command == "preview-picture") return RunPreviewPicture(args, std::cout);
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  return Error{"unknown command '" + command + "'"};
}

}  // namespace

int main(int argc, char** argv) {
  mozaru::platform::StartTranslations();
  if (const std::optional<int> answered =
          mozaru::platform::AnswerHelpOrVersion(argc, argv, "mozaru", kUsage)) {
    return *answered;
  }
  // Without a command there is no argv[1] to read, and argv + 2 would lie past the end of the
  // range copied below.
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  std::vector<std::string> words(argv + 2, argv + argc);
  // Every command answers --help with its own usage, whatever else is on
  // its command line.
  if (const std::string usage = CommandUsage(command);
      !usage.empty() && AsksForHelp(words)) {
    std::cout << usage;
    return 0;
  }
  // Takes the words over, so the search for --help has to come before it.
  Args args(std::move(words));
  try {
    const Result<int> ran = RunCommand(command, args);
    if (ran) return *ran;
    std::cerr << "mozaru: " << ran.message() << "\n" << kUsage;
    return 2;
  } catch (const std::bad_alloc&) {
    // A picture or a run too large for the memory the process may have.
    std::cerr << "mozaru: " << command << ": not enough memory\n";
    return 1;
  } catch (const std::exception& error) {
    // std::bad_alloc is a std::exception too, so its own handler has to stand before this one.
    std::cerr << "mozaru: " << command << ": " << error.what() << "\n";
    return 1;
  }
}
