// The installer: one window that copies the saver into the user's data
// folder. `--uninstall` takes it out again, on the command line, without a
// window; any other argument is ignored, as the window takes none.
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
#include "platform/folders.h"
#include "platform/gtk/app.h"

namespace {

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
  if (argc >= 2 && std::strcmp(argv[1], "--uninstall") == 0) {
    return RunUninstall();
  }
  // Non-unique: a second installer started by a double click is a program
  // of its own, not a request to an installer already running.
  auto application =
      mozaru::platform::CreateApplication(mozaru::setup::kApplicationTitle);
  mozaru::setup::TForm1 Form1;
  return application->run(Form1);
}
