// mozaru-xscreensaver: the saver's puzzle as an xscreensaver module. It draws
// into the window that xscreensaver lends it (XSCREENSAVER_WINDOW, or
// --window-id from a settings preview), into the root window, or into a
// window of its own, and runs until the host stops it.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/module_window.h"
#include "forms/saver_form.h"
#include "forms/startup.h"
#include "model/generator.h"
#include "model/module_options.h"
#include "platform/command_line.h"
#include "platform/guarded.h"
#include "platform/main_loop.h"
#include "platform/program_folder.h"
#include "platform/signals.h"
#include "platform/x11/x_connection.h"

namespace mozaru {
namespace {

constexpr char kTitle[] = "もざるセーバー";

int Fail(const std::string& message) {
  std::fprintf(stderr, "mozaru-xscreensaver: %s\n", message.c_str());
  return 1;
}

int Run(const ModuleOptions& options, const DrawTarget& target) {
  g_set_application_name(kTitle);
  // First of all: a host may stop the module while it is still starting.
  // Until the X server has answered nothing is shown, and a server that
  // never answers must not keep a stopped module: the signal ends it on the
  // spot. From then on it ends the loop as soon as the loop runs.
  const platform::MainLoop main_loop = platform::NewMainLoop();
  GMainLoop* loop = main_loop.get();
  platform::EndAtOnceOnTerminationSignal();
  // No toolkit: a module draws into a window it is lent with Xlib, cairo
  // and Pango, and registers nothing on the session bus, so that nothing
  // outlives it when the host stops it. Every target is an X11 window:
  // xscreensaver's, a settings preview's, the root window or one of ours
  // that it can name by id.
  Result<std::unique_ptr<platform::XConnection>> connection =
      platform::XConnection::Open();
  if (!connection) return Fail(connection.message());
  platform::OnTerminationSignal([loop] { g_main_loop_quit(loop); });

  const SaverStart start = ReadSaverStart(
      platform::ProgramDataFolders(), [&options](SettingsValues values) {
        return ApplyOverrides(std::move(values), options);
      });
  // The one seeding of the module's generator; new layouts draw on it too.
  Generator generator(SeedFromClock());
  SaverFormFactory make_form = [&](const Layout& layout,
                                   BackgroundRead on_read) {
    return CreateSaverForm(layout, start, generator, std::move(on_read));
  };

  int exit_code = 0;
  platform::SetCallbackErrorHandler([loop, &exit_code] {
    try {
      throw;
    } catch (const std::exception& error) {
      Fail(error.what());
    }
    exit_code = 1;
    g_main_loop_quit(loop);
  });

  const Result<std::unique_ptr<ModuleWindow>> window = ModuleWindow::Create(
      **connection, target, make_form, [loop] { g_main_loop_quit(loop); });
  if (!window) return Fail(window.message());
  g_main_loop_run(loop);
  return exit_code;
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  using namespace mozaru;
  const std::string usage = ModuleUsage("mozaru-xscreensaver");
  if (const std::optional<int> answered = platform::AnswerHelpOrVersion(
          argc, argv, "mozaru-xscreensaver", usage)) {
    return *answered;
  }
  const Result<ModuleOptions> parsed = ParseModuleOptions(argc, argv);
  if (!parsed) {
    platform::PrintUsageError("mozaru-xscreensaver", parsed.message(), usage);
    return 1;
  }
  if (parsed->help) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  const Result<DrawTarget> target =
      ChooseDrawTarget(*parsed, std::getenv("XSCREENSAVER_WINDOW"));
  if (!target) return Fail(target.message());
  try {
    return Run(*parsed, *target);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
