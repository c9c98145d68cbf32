#include "forms/setup_form.h"

#include <gdkmm/display.h>
#include <glibmm/miscutils.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "forms/autostart.h"
#include "forms/dialog_style.h"
#include "forms/install.h"
#include "forms/registration.h"
#include "platform/folders.h"
#include "platform/gtk/app.h"

namespace mozaru::setup {
namespace {

constexpr const char* kCaption = N_("Install Mozaru Saver");
constexpr const char* kGreeting =
    N_("This installs Mozaru Saver for you.\n"
       "Press the “Install” button.");
constexpr const char* kSuccessMessage =
    N_("Mozaru Saver has been installed.\n"
       "Choose “Mozaru Saver” in the screen saver settings\n"
       "of your desktop.");
constexpr const char* kFailureMessage =
    N_("Mozaru Saver could not be installed.");

// The window was designed at 96 pixels per inch with these places and
// sizes; GTK's CSS pixels are those same design pixels.
constexpr int kClientWidth = 319;
constexpr int kClientHeight = 122;
constexpr int kLeft = 168;
constexpr int kTop = 103;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 33;

// The selectors name our own widgets only, so the message boxes keep the
// desktop's look. The Japanese face comes first; Debian has no alias for
// it, so the IPA faces stand in. Buttons lose the theme's padding and
// minimum size: the design's 81 by 33 pixels must hold a bold label.
constexpr const char* kStyle = R"css(
#Form1 {
  background-color: #0000ff;
  color: #0000ff;
  font-family: "ＭＳ Ｐゴシック", "IPAPGothic", "IPAGothic", sans-serif;
  font-size: 12px;
}
#Form1 #Label1 {
  color: #ffffff;
  font-size: 15px;
}
#Form1 button {
  padding: 0;
  min-width: 0;
  min-height: 0;
}
#Form1 button label {
  color: #008000;
  font-size: 12px;
  font-weight: bold;
}
)css";

// The style is fixed text that loads on every GTK 3; should a future GTK
// refuse a property, the window still works in the theme's colours, and
// stderr says why.
void ApplyStyle() {
  if (const Status styled = AddDialogStyle(kStyle); !styled) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 styled.message().c_str());
  }
}

}  // namespace

TForm1::TForm1() {
  set_name("Form1");
  set_title(_(kCaption));
  set_resizable(false);
  move(kLeft, kTop);

  Label1.set_name("Label1");
  ButtonInst.set_name("ButtonInst");
  ButtonInst.set_label(_("Install"));
  ButtonInst.set_size_request(kButtonWidth, kButtonHeight);
  ButtonCancel.set_name("ButtonCancel");
  ButtonCancel.set_label(_("Cancel"));
  ButtonCancel.set_size_request(kButtonWidth, kButtonHeight);

  // Tab goes from left to right among the buttons at one height, which is
  // ButtonInst, then ButtonCancel.
  layout_.set_size_request(kClientWidth, kClientHeight);
  layout_.put(Label1, 8, 16);
  layout_.put(ButtonInst, 48, 72);
  layout_.put(ButtonCancel, 160, 72);
  add(layout_);

  ButtonInst.signal_clicked().connect(
      sigc::mem_fun(*this, &TForm1::ButtonInstClick));
  ButtonCancel.signal_clicked().connect(
      sigc::mem_fun(*this, &TForm1::ButtonCancelClick));

  ApplyStyle();
  FormCreate();
  show_all_children();
  ButtonInst.grab_focus();
}

void TForm1::FormCreate() {
  installer_folder_ = InstallerFolder();
  Label1.set_text(_(kGreeting));
}

void TForm1::ButtonInstClick() {
  if (busy_) return;
  busy_ = true;
  const std::optional<std::string> target = TargetFolderFromEnvironment();
  const Status result = target ? Install(installer_folder_, *target)
                               : Error{"no home folder to install into"};
  if (result.ok()) {
    if (const std::optional<std::string> data_home =
            DataHomeFromEnvironment()) {
      InstallIcon(installer_folder_, *data_home);
    }
    RegisterModule(*target);
    InstallIdleLauncher(*target);
    ShowMessage(_(kSuccessMessage));
    OpenReadMe();
  } else {
    // The box says only that it failed; the reason goes where a user who
    // started the installer from a terminal, or a script, can read it.
    std::fprintf(stderr, "MozaruSaverSetUp: %s\n", result.message().c_str());
    exit_code_ = 1;
    ShowMessage(_(kFailureMessage));
  }
  busy_ = false;
  close();
}

void TForm1::RegisterModule(const std::string& target_folder) {
  // The module and its registrations are extras beside the saver: whatever
  // goes wrong with them is said on stderr and the installation stands.
  if (const Status module = InstallModule(installer_folder_, target_folder);
      !module) {
    std::fprintf(stderr, "MozaruSaverSetUp: %s\n", module.message().c_str());
    return;
  }
  for (const Note& note :
       setup::RegisterModule(RegistrationPlacesFromEnvironment(),
                             target_folder + "/" + kModuleName)) {
    std::fprintf(stderr, "MozaruSaverSetUp: %s\n", note.text.c_str());
  }
}

void TForm1::InstallIdleLauncher(const std::string& target_folder) {
  // Like the module, the idle launcher is an extra beside the saver.
  const std::optional<std::string> autostart = AutostartFolderFromEnvironment();
  if (!autostart) return;
  const IdleInstall install =
      setup::InstallIdleLauncher(installer_folder_, target_folder, *autostart);
  for (const Note& note : install.notes) {
    std::fprintf(stderr, "MozaruSaverSetUp: %s\n", note.text.c_str());
  }
  // The saver is installed, but what the user asked for, a saver that
  // starts by itself, is not.
  if (install.entry_refused) exit_code_ = 1;
}

void TForm1::ButtonCancelClick() { close(); }

bool TForm1::on_delete_event(GdkEventAny* event) {
  if (busy_) return true;
  return Gtk::Window::on_delete_event(event);
}

void TForm1::ShowMessage(const Glib::ustring& text) {
  platform::ShowMessageBox(gobj(), text);
}

void TForm1::OpenReadMe() {
  // The saver is installed; a missing ReadMe.txt or a desktop without a
  // viewer for it takes nothing away from that, so nothing is said.
  (void)platform::OpenWithDefaultApplication(installer_folder_ + "ReadMe.txt");
}

}  // namespace mozaru::setup
