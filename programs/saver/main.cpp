// もざるセーバー: the saver program. The first argument decides what it does:
// "/s" runs the saver full screen, "/p <window>" shows the still preview
// inside the display settings, no argument or "/c..." opens the settings.
//
// The saver and the preview run on GDK alone. The settings dialog is the
// program mozaru-settings beside this one, which this program becomes for
// those command lines: a screen saver that starts and runs without the
// dialogs' toolkit starts faster and holds less memory.
#include <glibmm/init.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "forms/preview_form.h"
#include "forms/saver_form.h"
#include "forms/saver_window.h"
#include "forms/startup.h"
#include "model/generator.h"
#include "model/mode.h"
#include "model/preview_handle.h"
#include "platform/gtk/display.h"
#include "platform/gtk/message_box.h"
#include "platform/instance_lock.h"
#include "platform/program_folder.h"

namespace mozaru {
namespace {

constexpr char kTitle[] = "もざるセーバー";
constexpr char kSettingsProgram[] = "mozaru-settings";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kTitle, message.c_str());
  return 1;
}

int RunSaver() {
  if (const Status opened = platform::OpenDisplay(); !opened) {
    return Fail(opened.message());
  }
  platform::ReportHandlerErrorsInErrorBox();
  // A saver is never started over our own running saver: the second one
  // leaves at once, as the first still shows. The lock is held until the
  // program ends.
  const platform::InstanceLock lock(platform::DisplayName());
  if (lock.state() == platform::InstanceLock::State::kHeldByOther) return 0;
  const platform::Screen screen = platform::PrimaryScreen();
  const SaverStart start = ReadSaverStart(platform::DataFolder());
  // The one seeding of the saver's generator.
  Generator generator(SeedFromClock());
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
  SaverWindow window(
      screen,
      [&](const Layout& layout, BackgroundRead on_read) {
        return CreateSaverForm(layout, start, generator, std::move(on_read));
      },
      [loop] { loop->quit(); });
  window.Show();
  // Until here a termination signal has ended the program at once. From
  // here on the window shows (once the first picture is read), hides the
  // pointer and grabs the keyboard and the pointer, so the signal closes it
  // the way any close request does.
  platform::OnTerminationSignal([&window] { window.Close(); });
  loop->run();
  return 0;
}

std::string PreviewArgument(int argc, char** argv) {
  return argc > 2 ? argv[2] : "";
}

int RunPreview(int argc, char** argv) {
  const std::string text = PreviewArgument(argc, argv);
  const std::optional<int32_t> handle = ParsePreviewHandle(text);
  if (!handle) return Fail("'" + text + "' is not a valid integer value");
  // The preview's host is an X11 window id, which means nothing to another
  // backend.
  if (const Status opened = platform::OpenX11Display(); !opened) {
    return Fail(opened.message());
  }
  platform::ReportHandlerErrorsInErrorBox();
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
  std::string error;
  std::unique_ptr<TPrvForm> form = TPrvForm::Create(
      *handle, [loop] { loop->quit(); }, &error);
  if (!form) return Fail(error);
  platform::OnTerminationSignal([loop] { loop->quit(); });
  loop->run();
  return 0;
}

// Becomes the settings program, with the same command line.
int RunSettings(char** argv) {
  const std::string path = platform::ProgramFolder() + kSettingsProgram;
  platform::DefaultTerminationSignals();
  execv(path.c_str(), argv);
  return Fail("cannot start the settings (" + path +
              "): " + std::strerror(errno));
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  using namespace mozaru;
  // First of all, so that a host that stops the saver while it starts gets
  // a clean end and not the signal's default action.
  platform::EndAtOnceOnTerminationSignal();
  Glib::init();
  // The title is set before any argument is looked at, in every mode.
  Glib::set_application_name(kTitle);
  // The mode is decided before a display opens: a command line that starts
  // nothing must end at once, also where no display opens.
  const Mode mode = DecideMode(argc, argv);
  try {
    switch (mode) {
      case Mode::kSaver:
        return RunSaver();
      case Mode::kPreview:
        return RunPreview(argc, argv);
      case Mode::kSettings:
      case Mode::kConfigure:
        return RunSettings(argv);
      case Mode::kNone:
        break;
    }
  } catch (const std::exception& error) {
    return Fail(error.what());
  } catch (const Glib::Exception& error) {
    return Fail(error.what());
  }
  return 0;
}
