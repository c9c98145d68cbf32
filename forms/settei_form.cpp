#include "forms/settei_form.h"

#include <gtkmm/adjustment.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "forms/dialog_style.h"
#include "forms/idle_hosts.h"
#include "forms/idle_note_text.h"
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
         "#SetteiForm checkbutton { padding: 0; }\n";
}

// The style is our own text; should a future GTK refuse a property, the
// dialog still works in the theme's fonts and colours, and stderr says why.
void ApplyStyle(const SetteiLayout& layout) {
  if (const Status styled = AddDialogStyle(Style(layout)); !styled) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 styled.message().c_str());
  }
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
    : TrackBar1(
          Gtk::Adjustment::create(DialogSettings{}[SettingId::interval_ms],
                                  TrackBarSetting().control.low,
                                  TrackBarSetting().control.high, 1, 1, 0),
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
  MakeControls(layout);
  IdleNote_.set_name("IdleNote");
  IdleNote_.set_line_wrap(true);
  IdleNote_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  IdleNote_.set_xalign(0);
  IdleNote_.set_yalign(0);
  IdleNote_.SetSize(layout.note.width, layout.note.height);
  Place(client_, IdleNote_, layout.note, false);
  // Left alone, Tab would follow the places on the form, from the top.
  std::vector<Gtk::Widget*> focus_chain{&TrackBar1, &Button1, &CheckBox1,
                                        &CheckBox2};
  for (const auto& control : added_) {
    if (dynamic_cast<Gtk::Label*>(control.get()) == nullptr) {
      focus_chain.push_back(control.get());
    }
  }
  client_.set_focus_chain(focus_chain);
  add(client_);
  TrackBar1.grab_focus();

  ApplyStyle(layout);
}

void TSetteiForm::MakeControls(const SetteiLayout& layout) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    const DialogControl& control = kSettings[i].control;
    Gtk::Widget* widget = nullptr;
    if (control.name == "TrackBar1") {
      widget = &TrackBar1;
    } else if (control.name == "CheckBox1") {
      widget = &CheckBox1;
    } else if (control.name == "CheckBox2") {
      widget = &CheckBox2;
    } else if (control.kind == ControlKind::kCheckBox) {
      added_.push_back(std::make_unique<Gtk::CheckButton>());
      widget = added_.back().get();
      Place(client_, *widget, layout.added[i], true);
    } else if (control.kind == ControlKind::kSpinButton) {
      auto label =
          std::make_unique<Gtk::Label>(_(std::string(control.text).c_str()));
      label->set_name(std::string(control.name) + "Label");
      label->set_xalign(0);
      label->set_size_request(layout.added_label[i].width,
                              layout.added_label[i].height);
      Place(client_, *label, layout.added_label[i], false);
      added_.push_back(std::move(label));
      added_.push_back(
          std::make_unique<Gtk::SpinButton>(Gtk::Adjustment::create(
              control.low, control.low, control.high, 1, 10, 0)));
      widget = added_.back().get();
      Place(client_, *widget, layout.added[i], true);
    }
    if (widget == nullptr) continue;
    widget->set_name(std::string(control.name));
    if (auto* box = dynamic_cast<Gtk::CheckButton*>(widget)) {
      box->set_label(_(std::string(control.text).c_str()));
      // A caption longer than its line wraps rather than widen the dialog,
      // whose frame is fixed.
      if (!added_.empty() && widget == added_.back().get()) {
        if (auto* caption = dynamic_cast<Gtk::Label*>(box->get_child())) {
          caption->set_line_wrap(true);
          caption->set_xalign(0);
          caption->set_halign(Gtk::ALIGN_START);
        }
      }
    }
    controls_[i] = widget;
  }
}

void TSetteiForm::Show(const DialogSettings& shown) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    const int32_t value = shown.shown[i];
    if (auto* box = dynamic_cast<Gtk::CheckButton*>(controls_[i])) {
      box->set_active(value != 0);
    } else if (auto* range = dynamic_cast<Gtk::Range*>(controls_[i])) {
      range->set_value(value);
    } else if (auto* spin = dynamic_cast<Gtk::SpinButton*>(controls_[i])) {
      spin->set_value(value);
    }
  }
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
  read_ = LoadDialogSettings(SettingsPath(folders_.data));
  Show(ToDialogSettings(read_));
  hosts_ = SessionIdleHosts();
  ShowIdleNote();
  // The note follows the wait and the switch as they change.
  for (const SettingId id : {SettingId::idle_wait_s, SettingId::idle_start}) {
    Gtk::Widget* control = controls_[static_cast<size_t>(id)];
    if (auto* spin = dynamic_cast<Gtk::SpinButton*>(control)) {
      spin->signal_value_changed().connect(
          sigc::mem_fun(*this, &TSetteiForm::ShowIdleNote));
    } else if (auto* box = dynamic_cast<Gtk::CheckButton*>(control)) {
      box->signal_toggled().connect(
          sigc::mem_fun(*this, &TSetteiForm::ShowIdleNote));
    }
  }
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
  if (saved)
    saved = SaveDialogSettings(SettingsPath(folders_.data), Shown(), read_);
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
  DialogSettings shown;
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (const auto* box = dynamic_cast<const Gtk::CheckButton*>(controls_[i])) {
      shown.shown[i] = box->get_active() ? 1 : 0;
    } else if (const auto* spin =
                   dynamic_cast<const Gtk::SpinButton*>(controls_[i])) {
      shown.shown[i] = spin->get_value_as_int();
    } else if (const auto* range =
                   dynamic_cast<const Gtk::Range*>(controls_[i])) {
      shown.shown[i] = static_cast<int32_t>(std::lround(range->get_value()));
    }
  }
  return shown;
}

void TSetteiForm::ShowIdleNote() {
  const SettingsValues shown = FromDialogSettings(Shown(), read_);
  IdleNote_.set_text(
      Translated(IdleNote(hosts_, shown.idle_wait_s, shown.idle_start)));
}

bool TSetteiForm::on_delete_event(GdkEventAny* event) {
  if (!FormClose()) return true;
  return Gtk::Window::on_delete_event(event);
}

}  // namespace mozaru
