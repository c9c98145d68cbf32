// もざるセーバー: the saver program. The first argument decides what it does:
// "/s" runs the saver full screen, "/p <window>" shows the still preview
// inside the display settings, no argument or "/c..." opens the settings;
// --help and --version say what the program is. "--register" and
// "--unregister" add the module to the user's xscreensaver list and take it
// out again: a package installed for the whole system may not edit users'
// files, so each user asks for it.
//
// The saver and the preview run on GDK alone. The settings dialog is the
// program mozaru-settings of the same install, which this program becomes for
// those command lines: a screen saver that starts and runs without the
// dialogs' toolkit starts faster and holds less memory.
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/idle_hosts.h"
#include "forms/preview_form.h"
#include "forms/registration.h"
#include "forms/saver_form.h"
#include "forms/saver_window.h"
#include "forms/startup.h"
#include "model/generator.h"
#include "model/mode.h"
#include "model/preview_handle.h"
#include "platform/command_line.h"
#include "platform/gtk/display.h"
#include "platform/gtk/message_box.h"
#include "platform/i18n.h"
#include "platform/instance_lock.h"
#include "platform/main_loop.h"
#include "platform/program_folder.h"
#include "platform/signals.h"

namespace mozaru {
namespace {

// The application title, translated where it is shown.
constexpr char kTitle[] = N_("Mozaru Saver");
constexpr char kUsage[] =
    "usage: もざるセーバー.scr [/s | /p WINDOW | /c | --register | "
    "--unregister]\n"
    "The Mozaru saver: a sliding puzzle of kanji idioms.\n"
    "\n"
    "  /s            run the saver full screen\n"
    "  /p WINDOW     show the preview inside the X window WINDOW (decimal)\n"
    "  /c            open the settings, as does no argument at all\n"
    "  --register    add the module to your xscreensaver list\n"
    "  --unregister  take it out again\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

int RunSaver() {
  if (const Status opened = platform::OpenDisplay(); !opened) {
    return platform::PrintFailure(_(kTitle), opened.message());
  }
  platform::ReportHandlerErrorsInErrorBox();
  // A saver is never started over our own running saver: the second one
  // leaves at once, as the first still shows. The lock is held until the
  // program ends. Without a lock there is no telling, so no saver starts:
  // a place for it that someone else could spoil must not let two run.
  const platform::InstanceLock lock(platform::DisplayName());
  switch (lock.state()) {
    case platform::InstanceLock::State::kHeld:
      break;
    case platform::InstanceLock::State::kHeldByOther:
      return 0;
    case platform::InstanceLock::State::kUnavailable:
      return platform::PrintFailure(
          _(kTitle),
          "cannot make the lock against a second saver" +
              (lock.path().empty() ? std::string(" (no cache folder)")
                                   : " at " + lock.path()) +
              "; the saver does not start without it");
  }
  const Result<platform::Screen> screen = platform::PrimaryScreen();
  if (!screen) return platform::PrintFailure(_(kTitle), screen.message());
  const SaverStart start = ReadSaverStart(platform::ProgramDataFolders());
  // The one seeding of the saver's generator.
  Generator generator(SeedFromClock());
  const platform::MainLoop main_loop = platform::NewMainLoop();
  GMainLoop* loop = main_loop.get();
  const Result<std::unique_ptr<SaverWindow>> made = SaverWindow::Create(
      *screen,
      ScreenChoice{.every_screen = start.settings.screens_all,
                   .fit = start.settings.screens_fit},
      [&](const Layout& layout, BackgroundRead on_read) {
        return CreateSaverForm(layout, start, generator, std::move(on_read));
      },
      [loop] { g_main_loop_quit(loop); });
  if (!made) return platform::PrintFailure(_(kTitle), made.message());
  SaverWindow& window = **made;
  window.Show();
  // Until here a termination signal has ended the program at once. From
  // here on the window shows (once the first picture is read), hides the
  // pointer and grabs the keyboard and the pointer, so the signal closes it
  // the way any close request does.
  platform::OnTerminationSignal([&window] { window.Close(); });
  g_main_loop_run(loop);
  return 0;
}

std::string PreviewArgument(int argc, char** argv) {
  return argc > 2 ? argv[2] : "";
}

int RunPreview(int argc, char** argv) {
  const std::string text = PreviewArgument(argc, argv);
  const std::optional<int32_t> handle = ParsePreviewHandle(text);
  if (!handle)
    return platform::PrintFailure(
        _(kTitle), "'" + text + "' is not a valid integer value");
  // The preview's host is an X11 window id, which means nothing to another
  // backend.
  if (const Status opened = platform::OpenX11Display(); !opened) {
    return platform::PrintFailure(_(kTitle), opened.message());
  }
  platform::ReportHandlerErrorsInErrorBox();
  const platform::MainLoop main_loop = platform::NewMainLoop();
  GMainLoop* loop = main_loop.get();
  const Result<std::unique_ptr<TPrvForm>> form =
      TPrvForm::Create(*handle, [loop] { g_main_loop_quit(loop); });
  if (!form) return platform::PrintFailure(_(kTitle), form.message());
  platform::OnTerminationSignal([loop] { g_main_loop_quit(loop); });
  g_main_loop_run(loop);
  return 0;
}

// Becomes the settings program, with the same command line.
int RunSettings(char** argv) {
  const std::string path = platform::SettingsProgramPath();
  platform::DefaultTerminationSignals();
  execv(path.c_str(), argv);
  return platform::PrintFailure(
      _(kTitle),
      "cannot start the settings (" + path + "): " + std::strerror(errno));
}

enum class Registration { kAdd, kRemove };

// Edits the user's screen-saver lists for the module of this install and
// says what was done. A system install ships MATE's theme itself, so only
// xscreensaver's list in the home folder is the user's to change.
int RunRegistration(Registration registration) {
  setup::RegistrationPlaces places = setup::RegistrationPlacesFromEnvironment();
  if (platform::IsSystemInstall(platform::ProgramFolder())) {
    places.data_home.clear();
  }
  if (places.home.empty())
    return platform::PrintFailure(_(kTitle), "there is no home folder");
  const std::string module = platform::ModuleProgramPath();
  const std::vector<setup::Note> notes =
      registration == Registration::kAdd
          ? setup::RegisterModule(places, module)
          : setup::UnregisterModule(places, module);
  bool failed = false;
  for (const setup::Note& note : notes) {
    std::printf("%s\n", note.text.c_str());
    failed = failed || note.kind == setup::Note::Kind::kProblem;
  }
  // The list is edited all the same: the daemon may start later, at the
  // next login or by hand.
  if (registration == Registration::kAdd && !XscreensaverRunsInSession()) {
    std::fprintf(stderr,
                 "mozaru-saver: no xscreensaver daemon runs in this session, "
                 "so the list takes effect only once xscreensaver runs\n");
  }
  if (notes.empty()) {
    std::printf(registration == Registration::kAdd
                    ? "xscreensaver is not installed and there is no "
                      "~/.xscreensaver; nothing was changed\n"
                    : "nothing to take out\n");
  }
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  using namespace mozaru;
  // First of all, so that a host that stops the saver while it starts gets
  // a clean end and not the signal's default action.
  platform::EndAtOnceOnTerminationSignal();
  // The title is set before any argument is looked at, in every mode, in
  // the user's language.
  platform::StartTranslations();
  g_set_application_name(_(kTitle));
  // The name the desktop knows the saver's windows by (the Wayland app id,
  // the X11 class), whatever the program file is called: the shell finds
  // the saver's desktop entry, its name and its icon under it.
  g_set_prgname("mozaru-saver");
  if (argc == 2 && std::string_view(argv[1]) == "--register") {
    return RunRegistration(Registration::kAdd);
  }
  if (argc == 2 && std::string_view(argv[1]) == "--unregister") {
    return RunRegistration(Registration::kRemove);
  }
  // The mode is decided before a display opens: a command line that starts
  // nothing must end at once, also where no display opens.
  if (const std::optional<int> answered =
          platform::AnswerHelpOrVersion(argc, argv, "mozaru-saver", kUsage)) {
    return *answered;
  }
  const Mode mode = DecideMode(argc, argv);
  try {
    switch (mode) {
      case Mode::kSaver:
        return RunSaver();
      case Mode::kPreview:
        return RunPreview(argc, argv);
      case Mode::kSettingsDialog:
      case Mode::kConfigure:
        return RunSettings(argv);
      case Mode::kNone:
        // Nothing starts, and the program ends with 0 as a host expects;
        // whoever typed it learns why.
        platform::PrintUsageError(
            _(kTitle), "unknown argument '" + std::string(argv[1]) + "'",
            kUsage);
        break;
    }
  } catch (const std::exception& error) {
    return platform::PrintFailure(_(kTitle), error.what());
  }
  return 0;
}
