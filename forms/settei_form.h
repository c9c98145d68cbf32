#pragma once

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/window.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/settei_layout.h"
#include "model/settings.h"
#include "platform/program_folder.h"

namespace mozaru {

// A label that keeps the size of its design and wraps its text at that
// width, as a label of the form library does when it does not size itself.
// A plain Gtk::Label would ask for room for all of its text on one line.
class FixedSizeLabel : public Gtk::Label {
 public:
  void SetSize(int width, int height);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                            int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                            int& natural) const override;

 private:
  int width_ = 0;
  int height_ = 0;
};

// The settings dialog of settings and configure modes. It reads Data.ini
// when it is created and writes it whenever it is closed: there is no OK
// and no Cancel. Its handlers translate an event into one call of the
// plain functions in settings_file.h and user_file.h.
class TSetteiForm : public Gtk::Window {
 public:
  // Laid out for a screen of `pixels_per_inch`.
  explicit TSetteiForm(int pixels_per_inch);

  TSetteiForm(const TSetteiForm&) = delete;
  TSetteiForm& operator=(const TSetteiForm&) = delete;

 protected:
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void LoadDesign(const SetteiLayout& layout);
  void CreateParams();
  void FormCreate();
  void Button1Click();
  // Whether the close may go on: false when the settings could not be
  // written and the user is shown why for the first time; the dialog then
  // stays.
  bool FormClose();

  // The control that shows each setting, made from the rows: the design's
  // own for the settings it holds, one of `added_` for the others.
  void MakeControls(const SetteiLayout& layout);
  void Show(const DialogSettings& shown);
  DialogSettings Shown() const;

  platform::DataFolders folders_;
  // What the file held when the dialog opened.
  SettingsValues read_;
  // Set once the user has dismissed the box saying the settings could not
  // be written.
  bool save_failure_seen_ = false;

  Gtk::Fixed client_;
  // The controls in the order of the design.
  Gtk::Scale TrackBar1;
  Gtk::Label Label1;
  Gtk::Label Label2;
  Gtk::Button Button1;
  Gtk::CheckButton CheckBox1;
  Gtk::Label Label3;
  Gtk::Label Label4;
  FixedSizeLabel Label5;
  Gtk::CheckButton CheckBox2;

  std::vector<std::unique_ptr<Gtk::Widget>> added_;
  std::array<Gtk::Widget*, kSettingCount> controls_{};
};

}  // namespace mozaru
