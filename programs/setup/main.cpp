// The installer: one window that copies the saver into the user's data
// folder. `--uninstall` takes it out again, on the command line, without a
// window; --help and --version answer without one too, and any other
// argument is refused, as the window takes none.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/autostart.h"
#include "forms/registration.h"
#include "forms/setup_form.h"
#include "forms/uninstall.h"
#include "platform/command_line.h"
#include "platform/folders.h"
#include "platform/gtk/app.h"
#include "platform/i18n.h"

namespace {

constexpr char kName[] = "MozaruSaverSetUp";
constexpr char kUsage[] =
    "usage: MozaruSaverSetUp [--uninstall]\n"
    "Installs the Mozaru saver for this user, from the folder this program\n"
    "lies in, after a click in its window.\n"
    "\n"
    "  --uninstall   take the installed saver out again, without a window;\n"
    "                the settings, idioms and pictures stay\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

int RunUninstall() {
  const std::optional<std::string> target =
      mozaru::setup::TargetFolderFromEnvironment();
  if (!target) {
    std::fprintf(stderr,
                 "MozaruSaverSetUp: no home folder to uninstall from\n");
    return 1;
  }
  int status = 0;
  // The idle launcher goes first, so that the saver's folder can go with
  // the saver when nothing of the user's is left in it.
  std::vector<mozaru::setup::Note> notes;
  if (const std::optional<std::string> autostart =
          mozaru::setup::AutostartFolderFromEnvironment()) {
    notes = mozaru::setup::UninstallIdleLauncher(*target, *autostart);
  }
  for (mozaru::setup::Note& note : mozaru::setup::Uninstall(
           mozaru::setup::RegistrationPlacesFromEnvironment(), *target)) {
    notes.push_back(std::move(note));
  }
  for (const mozaru::setup::Note& note : notes) {
    if (note.kind == mozaru::setup::Note::Kind::kProblem) {
      std::fprintf(stderr, "MozaruSaverSetUp: %s\n", note.text.c_str());
      status = 1;
    } else {
      std::printf("%s\n", note.text.c_str());
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  mozaru::platform::StartTranslations();
  if (const std::optional<int> answered =
          mozaru::platform::AnswerHelpOrVersion(argc, argv, kName, kUsage)) {
    return *answered;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--uninstall") == 0) {
    return RunUninstall();
  }
  if (argc >= 2) {
    mozaru::platform::PrintUsageError(
        kName, "unknown argument '" + std::string(argv[1]) + "'", kUsage);
    return 2;
  }
  // Non-unique: a second installer started by a double click is a program
  // of its own, not a request to an installer already running.
  auto application =
      mozaru::platform::CreateApplication(_(mozaru::setup::kApplicationTitle));
  mozaru::setup::TForm1 Form1;
  const int status = application->run(Form1);
  return status != 0 ? status : Form1.exit_code();
}
