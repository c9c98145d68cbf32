#include "forms/settei_form.h"

#include <gdkmm/screen.h>
#include <glibmm/error.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "forms/settings_file.h"
#include "forms/user_file.h"
#include "platform/gtk/app.h"
#include "platform/gtk/owner_window.h"
#include "platform/i18n.h"
#include "platform/program_folder.h"
#include "platform/text.h"

namespace mozaru {
namespace {

constexpr char kCaption[] = N_("Mozaru Saver Settings");
constexpr int kLeft = 193;
constexpr int kTop = 104;

constexpr char kHelpText[] =
    N_("Press the “Add” button below and type, in the text editor "
       "that opens, one line each: an idiom, its meaning, its reading, the "
       "next idiom, its meaning, its reading, and so on.\n"
       "The meaning and the reading may be left out; leave their lines "
       "empty then.\n"
       "When you are done, save the file and close the text editor.");

// CSS wants each family of a list on its own, quoted: the Japanese face
// names hold spaces and full-width letters.
std::string CssFamilies(std::string_view families) {
  std::string css;
  while (!families.empty()) {
    const size_t comma = families.find(',');
    std::string_view family = families.substr(0, comma);
    while (family.starts_with(' ')) family.remove_prefix(1);
    if (!css.empty()) css += ", ";
    css += '"' + std::string(family) + '"';
    families = comma == std::string_view::npos ? std::string_view()
                                               : families.substr(comma + 1);
  }
  return css;
}

// The selectors name our own widgets only, so that the error box keeps the
// desktop's look. The red is pure red, the green the darker #008000.
std::string Style(const SetteiLayout& layout) {
  const std::string heading =
      "font-size: " + std::to_string(layout.heading_font) +
      "px; font-weight: bold;";
  return "#SetteiForm { font-family: " +
         CssFamilies(platform::kPGothicFamilies) +
         "; font-size: " + std::to_string(layout.form_font) + "px; }\n" +
         "#SetteiForm #Label1, #SetteiForm #Label2,"
         " #SetteiForm #CheckBox1 label, #SetteiForm #CheckBox2 label { " +
         heading + " }\n" +
         "#SetteiForm #Label3, #SetteiForm #Label4 { font-size: " +
         std::to_string(layout.end_font) +
         "px; font-weight: bold; color: #ff0000; }\n" +
         "#SetteiForm #Label5 { color: #008000; }\n" +
         // The theme's padding and minimum sizes would not leave the
         // design's button room for its bold caption.
         "#SetteiForm #Button1 { padding: 0; min-width: 0; min-height: 0; }\n"
         "#SetteiForm #Button1 label { " +
         heading + " color: #008000; }\n" +
         "#SetteiForm #CheckBox1, #SetteiForm #CheckBox2 { padding: 0; }\n";
}

void ApplyStyle(const SetteiLayout& layout) {
  auto provider = Gtk::CssProvider::create();
  try {
    provider->load_from_data(Style(layout));
  } catch (const Glib::Error&) {
    // The style is our own text; should a future GTK refuse a property, the
    // dialog still works in the theme's fonts and colours.
    return;
  }
  Gtk::StyleContext::add_provider_for_screen(
      Gdk::Screen::get_default(), provider,
      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void Place(Gtk::Fixed& client, Gtk::Widget& control, const Rect& box,
           bool sized) {
  if (sized) control.set_size_request(box.width, box.height);
  client.put(control, box.left, box.top);
}

}  // namespace

void FixedSizeLabel::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  queue_resize();
}

Gtk::SizeRequestMode FixedSizeLabel::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void FixedSizeLabel::get_preferred_width_vfunc(int& minimum,
                                               int& natural) const {
  minimum = natural = width_;
}

void FixedSizeLabel::get_preferred_height_vfunc(int& minimum,
                                                int& natural) const {
  minimum = natural = height_;
}

void FixedSizeLabel::get_preferred_height_for_width_vfunc(int /*width*/,
                                                          int& minimum,
                                                          int& natural) const {
  minimum = natural = height_;
}

void FixedSizeLabel::get_preferred_width_for_height_vfunc(int /*height*/,
                                                          int& minimum,
                                                          int& natural) const {
  minimum = natural = width_;
}

TSetteiForm::TSetteiForm(int pixels_per_inch)
    : TrackBar1(Gtk::Adjustment::create(DialogSettings{}.position, 0,
                                        kTrackBarPositions - 1, 1, 1, 0),
                Gtk::ORIENTATION_HORIZONTAL) {
  LoadDesign(ComputeSetteiLayout(pixels_per_inch));
  CreateParams();
  FormCreate();
  show_all_children();
}

void TSetteiForm::LoadDesign(const SetteiLayout& layout) {
  set_name("SetteiForm");
  set_title(_(kCaption));
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  set_resizable(false);
  move(kLeft, kTop);

  Label1.set_name("Label1");
  Label1.set_text(_("Pause between tile moves"));
  Label2.set_name("Label2");
  Label2.set_text(_("Idioms of your own"));
  Label3.set_name("Label3");
  // TRANSLATORS: the right end of the track bar, the longest pause; the
  // label has room for one character.
  Label3.set_text(_("+"));
  Label4.set_name("Label4");
  // TRANSLATORS: the left end of the track bar, the shortest pause.
  Label4.set_text(_("−"));
  Label5.set_name("Label5");
  Label5.set_line_wrap(true);
  Label5.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  Label5.set_xalign(0);
  Label5.set_yalign(0);

  TrackBar1.set_name("TrackBar1");
  TrackBar1.set_draw_value(false);
  // A hidden value also drops the rounding that the digits ask for, and a
  // dragged knob would then stop between two marks. The track bar has five
  // positions and nothing between them, so every change is rounded to one;
  // this must come after the value is hidden.
  TrackBar1.set_digits(0);
  TrackBar1.set_round_digits(0);
  for (int position = 0; position < kTrackBarPositions; ++position) {
    // The marks carry no text; gtkmm's add_mark always hands GTK one, if
    // only an empty one, while the C call can say there is none.
    gtk_scale_add_mark(TrackBar1.gobj(), position, GTK_POS_BOTTOM, nullptr);
  }
  CheckBox1.set_name("CheckBox1");
  CheckBox1.set_label(_("Colour tiles by idiom"));
  CheckBox2.set_name("CheckBox2");
  CheckBox2.set_label(_("Only your own idioms"));
  Button1.set_name("Button1");
  Button1.set_label(_("Add"));
  Button1.signal_clicked().connect(
      sigc::mem_fun(*this, &TSetteiForm::Button1Click));

  // Labels are painted on the form itself and so lie beneath every other
  // control; they go in first.
  client_.set_size_request(layout.client_width, layout.client_height);
  Place(client_, Label1, layout.label1, false);
  Place(client_, Label4, layout.label4, false);
  Place(client_, Label3, layout.label3, false);
  Place(client_, Label2, layout.label2, false);
  Label5.SetSize(layout.label5.width, layout.label5.height);
  Place(client_, Label5, layout.label5, false);
  Place(client_, TrackBar1, layout.track_bar1, true);
  Place(client_, CheckBox1, layout.check_box1, true);
  Place(client_, Button1, layout.button1, true);
  Place(client_, CheckBox2, layout.check_box2, true);
  // Left alone, Tab would follow the places on the form, from the top.
  client_.set_focus_chain({&TrackBar1, &Button1, &CheckBox1, &CheckBox2});
  add(client_);
  TrackBar1.grab_focus();

  ApplyStyle(layout);
}

void TSetteiForm::CreateParams() {
  const unsigned long owner = platform::ActiveWindow();
  set_modal(true);
  // The owner is set on the window itself, so it must exist before it is
  // shown. X11 cannot disable the owner, so there is nothing to enable
  // again when the dialog goes, and no FormDestroy.
  realize();
  platform::SetForeignOwner(*this, owner);
  // A fixed dialog frame: it can be moved and closed, nothing more.
  get_window()->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
}

void TSetteiForm::FormCreate() {
  folders_ = platform::ProgramDataFolders();
  const DialogSettings settings =
      LoadDialogSettings(SettingsPath(folders_.data));
  TrackBar1.set_value(settings.position);
  CheckBox1.set_active(settings.check_box1);
  CheckBox2.set_active(settings.check_box2);
  Label5.set_text(_(kHelpText));
}

void TSetteiForm::Button1Click() {
  Status opened = platform::PrepareDataFolder(folders_);
  if (opened) {
    opened = OpenUserIdiomFile(folders_.data, [](const std::string& path) {
      (void)platform::OpenWithDefaultApplication(path);
    });
  }
  if (!opened) {
    platform::ShowErrorBox(gobj(), opened.message());
  }
}

bool TSetteiForm::FormClose() {
  Status saved = platform::PrepareDataFolder(folders_);
  if (saved) saved = SaveDialogSettings(SettingsPath(folders_.data), Shown());
  if (saved) return true;
  // The first failure keeps the dialog open, so that the user can mend the
  // folder and close again. Showing the same box at every later close would
  // leave no way out but killing the program: once the user has read why,
  // a close that still cannot save ends the dialog without another word.
  if (save_failure_seen_) return true;
  platform::ShowErrorBox(gobj(), saved.message());
  save_failure_seen_ = true;
  return false;
}

DialogSettings TSetteiForm::Shown() const {
  return {static_cast<int>(std::lround(TrackBar1.get_value())),
          CheckBox1.get_active(), CheckBox2.get_active()};
}

bool TSetteiForm::on_delete_event(GdkEventAny* event) {
  if (!FormClose()) return true;
  return Gtk::Window::on_delete_event(event);
}

}  // namespace mozaru
