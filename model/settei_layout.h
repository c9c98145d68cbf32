#pragma once

#include <array>

#include "model/layout.h"
#include "model/settings.h"

namespace mozaru {

// Places, sizes and font heights of the settings dialog at one screen
// resolution. The dialog was designed at 101 pixels per inch with a form
// font 13 pixels high; on another screen every place, size and font is
// scaled by the ratio of the form font's height there to 13, the way the
// form library scales a form when it loads it.
struct SetteiLayout {
  int text_height = 13;  // the form font's height on this screen
  int client_width = 0;
  int client_height = 0;
  Rect label1;
  Rect track_bar1;
  Rect label4;
  Rect label3;
  Rect check_box1;
  Rect label2;
  Rect label5;
  Rect button1;
  Rect check_box2;
  // Below the design, the controls of the settings that it does not hold,
  // one line each in the rows' order, by row; a spin button's line starts
  // with its label. The note on who starts the saver follows the launcher's
  // settings. The rows the design holds leave their entries empty.
  std::array<Rect, kSettingCount> added{};
  std::array<Rect, kSettingCount> added_label{};
  Rect note;
  int heading_font = 17;  // Label1, Label2, both check boxes and Button1
  int end_font = 14;      // "小" and "大" at the ends of the track bar
  int form_font = 13;     // the help text, the added controls, the rest

  bool operator==(const SetteiLayout&) const = default;
};

// The form font's height at `pixels_per_inch` (> 0): 13 pixels at 101.
int SetteiTextHeight(int pixels_per_inch);

// A design length times text_height / 13, halves away from zero.
int ScaleDesignLength(int value, int text_height);

// The left and top edges are scaled, and so are the right and bottom ones;
// the size is what lies between, so that controls that touch in the design
// still touch.
Rect ScaleDesignRect(const Rect& design, int text_height);

SetteiLayout ComputeSetteiLayout(int pixels_per_inch);

}  // namespace mozaru
