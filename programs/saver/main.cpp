// もざるセーバー: the saver program. The first argument decides what it does:
// "/s" runs the saver full screen, "/p <window>" shows the still preview
// inside the display settings, no argument or "/c..." opens the settings.
#include <glibmm/miscutils.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "forms/preview_form.h"
#include "forms/saver_form.h"
#include "forms/saver_window.h"
#include "forms/settei_form.h"
#include "forms/startup.h"
#include "model/generator.h"
#include "model/mode.h"
#include "model/preview_handle.h"
#include "platform/gtk/app.h"
#include "platform/instance_lock.h"
#include "platform/program_folder.h"

namespace mozaru {
namespace {

constexpr char kTitle[] = "もざるセーバー";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kTitle, message.c_str());
  return 1;
}

int RunSaver(const Glib::RefPtr<Gtk::Application>& application) {
  application->register_application();
  // A saver is never started over our own running saver: the second one
  // leaves at once, as the first still shows. The lock is held until the
  // program ends.
  const platform::InstanceLock lock(platform::DisplayName());
  if (lock.state() == platform::InstanceLock::State::kHeldByOther) return 0;
  const platform::Screen screen = platform::PrimaryScreen();
  const SaverStart start = ReadSaverStart(platform::DataFolder());
  // The one seeding of the saver's generator.
  Generator generator(SeedFromClock());
  std::unique_ptr<TMozaruSaverForm> form =
      CreateSaverForm(ComputeLayout(screen.bounds.width, screen.bounds.height,
                                    screen.pixels_per_inch),
                      start, generator);
  SaverWindow window(application, screen, std::move(form));
  // Until here a termination signal has ended the program at once, even
  // while the first picture loads. From here on the window shows, hides the
  // pointer and grabs the keyboard and the pointer, so the signal closes it
  // the way any close request does. The loop shows the window before it
  // handles a signal, so close() always has a window to close.
  platform::OnTerminationSignal([&window] { window.close(); });
  return application->run(window);
}

std::string PreviewArgument(int argc, char** argv) {
  return argc > 2 ? argv[2] : "";
}

int RunPreview(const Glib::RefPtr<Gtk::Application>& application, int argc,
               char** argv) {
  const std::string text = PreviewArgument(argc, argv);
  const std::optional<int32_t> handle = ParsePreviewHandle(text);
  if (!handle) return Fail("'" + text + "' is not a valid integer value");
  application->register_application();
  std::string error;
  std::unique_ptr<TPrvForm> form = TPrvForm::Create(
      *handle, [&application] { application->quit(); }, &error);
  if (!form) return Fail(error);
  platform::OnTerminationSignal([&application] { application->quit(); });
  application->hold();
  return application->run();
}

int RunSettings(const Glib::RefPtr<Gtk::Application>& application, Mode mode) {
  // The settings may be saving when a signal comes: it takes its default
  // action as in any other dialog program.
  platform::DefaultTerminationSignals();
  application->register_application();
  TSetteiForm SetteiForm;
  // Configure mode shows the dialog at once; settings mode leaves that to
  // the loop, which shows its window as it starts.
  if (mode == Mode::kConfigure) SetteiForm.present();
  return application->run(SetteiForm);
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  using namespace mozaru;
  // First of all, so that a host that stops the saver while it starts gets
  // a clean end and not the signal's default action.
  platform::EndAtOnceOnTerminationSignal();
  // The title is set before any argument is looked at, in every mode.
  Glib::set_application_name(kTitle);
  // The mode is decided before the toolkit opens a display: a command line
  // that starts nothing must end at once, also where no display opens.
  const Mode mode = DecideMode(argc, argv);
  if (mode == Mode::kNone) return 0;
  // GTK opens the display as the application is made. The preview's host is
  // an X11 window id, which means nothing to another backend, so the
  // preview opens X11 before that, and says so itself when there is none.
  if (mode == Mode::kPreview &&
      ParsePreviewHandle(PreviewArgument(argc, argv))) {
    if (const Status opened = platform::OpenX11Display(); !opened) {
      return Fail(opened.message());
    }
  }
  Glib::RefPtr<Gtk::Application> application =
      platform::CreateApplication(kTitle);
  platform::ReportHandlerErrorsInErrorBox();
  try {
    switch (mode) {
      case Mode::kSaver:
        return RunSaver(application);
      case Mode::kPreview:
        return RunPreview(application, argc, argv);
      case Mode::kSettings:
      case Mode::kConfigure:
        return RunSettings(application, mode);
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
