// mozaru-settings: the saver's settings dialog. The saver program hands its
// settings command lines (none, or "/c...") to this program, which ships
// beside it, so that the saver itself never loads the dialogs' toolkit.
#include <glibmm/exception.h>
#include <glibmm/exceptionhandler.h>
#include <glibmm/miscutils.h>

#include <optional>
#include <string>

#include "forms/settei_form.h"
#include "model/mode.h"
#include "platform/command_line.h"
#include "platform/gtk/app.h"
#include "platform/gtk/message_box.h"
#include "platform/guarded.h"
#include "platform/i18n.h"
#include "platform/signals.h"

namespace mozaru {
namespace {

// The application title, translated where it is shown.
constexpr char kTitle[] = N_("Mozaru Saver");
constexpr char kUsage[] =
    "usage: mozaru-settings [/c]\n"
    "The Mozaru saver's settings dialog, which the saver opens for no\n"
    "argument and for /c.\n"
    "\n"
    "  /c          show the dialog at once\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

// The menu entry's name, without ".desktop".
constexpr char kDesktopId[] = "mozaru-saver-settings";

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  using namespace mozaru;
  // The user's language, before anything is said or shown.
  platform::StartTranslations();
  // The settings may be saving when a signal comes: it takes its default
  // action as in any other dialog program.
  platform::DefaultTerminationSignals();
  Glib::set_application_name(_(kTitle));
  // The program's name is its windows' class (X11) and application id
  // (Wayland), by which the desktop finds its menu entry and icon.
  Glib::set_prgname(kDesktopId);
  if (const std::optional<int> answered = platform::AnswerHelpOrVersion(
          argc, argv, "mozaru-settings", kUsage)) {
    return *answered;
  }
  const Mode mode = DecideMode(argc, argv);
  if (mode != Mode::kSettingsDialog && mode != Mode::kConfigure) {
    platform::PrintUsageError("mozaru-settings",
                              "unknown argument '" + std::string(argv[1]) + "'",
                              kUsage);
    return 2;
  }
  try {
    Glib::RefPtr<Gtk::Application> application =
        platform::CreateApplication(_(kTitle));
    platform::ReportHandlerErrorsInErrorBox();
    // What the dialog's gtkmm handlers throw goes to the same box.
    Glib::add_exception_handler([] {
      try {
        throw;
      } catch (const Glib::Exception& error) {
        platform::ShowErrorBox(nullptr, error.what());
      } catch (...) {
        platform::HandleCallbackError();
      }
    });
    application->register_application();
    const Result<platform::Screen> screen = platform::PrimaryScreen();
    if (!screen) return platform::PrintFailure(_(kTitle), screen.message());
    TSetteiForm SetteiForm(screen->pixels_per_inch);
    // Configure mode shows the dialog at once; settings mode leaves that to
    // the loop, which shows its window as it starts.
    if (mode == Mode::kConfigure) SetteiForm.present();
    return application->run(SetteiForm);
  } catch (const std::exception& error) {
    return platform::PrintFailure(_(kTitle), error.what());
  } catch (const Glib::Exception& error) {
    return platform::PrintFailure(_(kTitle), error.what().raw());
  }
}
