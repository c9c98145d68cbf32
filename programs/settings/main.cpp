// mozaru-settings: the saver's settings dialog. The saver program hands its
// settings command lines (none, or "/c...") to this program, which ships
// beside it, so that the saver itself never loads the dialogs' toolkit.
#include <glibmm/miscutils.h>

#include <cstdio>
#include <string>

#include "forms/settei_form.h"
#include "model/mode.h"
#include "platform/gtk/app.h"

namespace mozaru {
namespace {

constexpr char kTitle[] = "もざるセーバー";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kTitle, message.c_str());
  return 1;
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  using namespace mozaru;
  // The settings may be saving when a signal comes: it takes its default
  // action as in any other dialog program.
  platform::DefaultTerminationSignals();
  Glib::set_application_name(kTitle);
  const Mode mode = DecideMode(argc, argv);
  if (mode != Mode::kSettings && mode != Mode::kConfigure) return 0;
  try {
    Glib::RefPtr<Gtk::Application> application =
        platform::CreateApplication(kTitle);
    platform::ReportHandlerErrorsInErrorBox();
    application->register_application();
    TSetteiForm SetteiForm;
    // Configure mode shows the dialog at once; settings mode leaves that to
    // the loop, which shows its window as it starts.
    if (mode == Mode::kConfigure) SetteiForm.present();
    return application->run(SetteiForm);
  } catch (const std::exception& error) {
    return Fail(error.what());
  } catch (const Glib::Exception& error) {
    return Fail(error.what());
  }
}
