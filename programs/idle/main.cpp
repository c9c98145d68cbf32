// mozaru-idle: starts the saver after the session has been idle for the
// wait, on desktops that have no screen-saver host of their own.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/version.h"
#include "forms/idle_launcher.h"
#include "model/idle_rules.h"
#include "platform/idle/event_loop.h"
#include "platform/install_dirs.h"
#include "platform/program_folder.h"

int main(int argc, char** argv) {
  using namespace mozaru::idle;
  const mozaru::Result<Options> options =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "mozaru-idle: %s\n%s", options.message().c_str(),
                 kUsage);
    return 2;
  }
  switch (options->command) {
    case Command::kHelp:
      std::printf("%s", kUsage);
      return 0;
    case Command::kVersion:
      std::printf("mozaru-idle %s\n", mozaru::kVersion);
      return 0;
    case Command::kRun:
      break;
  }
  // The saver's own data folder, where its settings dialog writes [Idle].
  const char* home = std::getenv("HOME");
  const std::string data_folder =
      mozaru::platform::DataFoldersFor(
          mozaru::platform::idle::LauncherFolder(),
          std::getenv("XDG_CONFIG_HOME"),
          home && *home ? std::optional<std::string>(home) : std::nullopt,
          mozaru::platform::kSystemPictureFolder)
          .data;
  return RunLauncher(*options, data_folder);
}
