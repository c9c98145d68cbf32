/*
 * Computes the rectangles and font heights of the settings dialog. DesignLayout places the fixed
 * controls in design pixels and has AddBelowTheDesign append a line for each remaining setting
 * that has a control. ComputeSetteiLayout then scales the finished layout by the form font's
 * height, so new places belong in design pixels, before that step.
 */
#include "model/settei_layout.h"

#include <cstdint>

namespace mozaru {
namespace {

constexpr int kDesignPixelsPerInch = 101;
constexpr int kDesignTextHeight = 13;

// The controls the design places itself.
bool InTheDesign(const SettingSpec& spec) {
  // These names must match the rows in kSettings; a row renamed only there would get a second
  // control below the design.
  return spec.control.name == "TrackBar1" || spec.control.name == "CheckBox1" ||
         spec.control.name == "CheckBox2";
}

// Lines of the form font's controls, as tall as the design's check boxes.
void AddBelowTheDesign(SetteiLayout& design) {
  constexpr int kLeft = 9;
  constexpr int kWidth = 250;
  constexpr int kLine = 27;
  constexpr int kGap = 4;
  // GTK's spin button with its two buttons needs about this much.
  constexpr int kSpinWidth = 128;
  // With check_box2 ending at 347, the first added line starts at 355 and the next at 386.
  int top = design.check_box2.bottom() + 8;
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingSpec& spec = kSettings[i];
    if (spec.control.kind == ControlKind::kNone || InTheDesign(spec)) continue;
    if (spec.control.kind == ControlKind::kSpinButton) {
      // The label is 116 wide and ends at 125, which leaves 6 pixels before the spin button at
      // 131.
      design.added_label[i] = {kLeft, top, kWidth - kSpinWidth - 6, kLine};
      design.added[i] = {kLeft + kWidth - kSpinWidth, top, kSpinWidth, kLine};
    } else {
      design.added[i] = {kLeft, top, kWidth, kLine};
    }
    top += kLine + kGap;
    // The count is compared first, so that kSettings is not read past its end. The section's rows
    // must stand together and its last one must have an added control, as a row skipped above
    // never gets to place the note.
    const bool last_of_launcher =
        spec.section == kIdleSection &&
        (i + 1 == kSettingCount || kSettings[i + 1].section != kIdleSection);
    if (last_of_launcher) {
      design.note = {kLeft, top, kWidth, 3 * 15};
      top = design.note.bottom() + kGap;
    }
  }
  design.client_height = top + 6;
}

SetteiLayout DesignLayout() {
  SetteiLayout design;
  design.client_width = 269;
  design.client_height = 353;
  design.label1 = {9, 17, 179, 17};
  design.track_bar1 = {26, 43, 148, 27};
  design.label4 = {11, 61, 15, 14};
  design.label3 = {173, 61, 15, 14};
  design.check_box1 = {9, 87, 243, 27};
  design.label2 = {9, 121, 126, 17};
  design.label5 = {9, 143, 232, 122};
  design.button1 = {60, 276, 70, 36};
  design.check_box2 = {9, 320, 243, 27};
  // Must come after check_box2 is placed, since the added lines start below it; it also replaces
  // the client height set above.
  AddBelowTheDesign(design);
  return design;
}

}  // namespace

int SetteiTextHeight(int pixels_per_inch) {
  // At 96 pixels per inch this is 1248 / 101, about 12.4, so 12. The product is taken in 64 bits
  // to keep it from overflowing.
  return static_cast<int>(RoundHalfAway(
      int64_t{kDesignTextHeight} * pixels_per_inch, kDesignPixelsPerInch));
}

int ScaleDesignLength(int value, int text_height) {
  return static_cast<int>(
      RoundHalfAway(int64_t{value} * text_height, kDesignTextHeight));
}

Rect ScaleDesignRect(const Rect& design, int text_height) {
  const int left = ScaleDesignLength(design.left, text_height);
  const int top = ScaleDesignLength(design.top, text_height);
  // At text height 12, label1's edges 9 and 188 become 8 and 174, a width of 166, where scaling
  // the width 179 by itself would give 165.
  return {left, top, ScaleDesignLength(design.right(), text_height) - left,
          ScaleDesignLength(design.bottom(), text_height) - top};
}

SetteiLayout ComputeSetteiLayout(int pixels_per_inch) {
  SetteiLayout layout = DesignLayout();
  const int h = SetteiTextHeight(pixels_per_inch);
  layout.text_height = h;
  // Resolutions from 98 to 104 also round to a height of 13 and keep the design as it is.
  if (h == kDesignTextHeight) return layout;
  const Rect client =
      ScaleDesignRect({0, 0, layout.client_width, layout.client_height}, h);
  layout.client_width = client.width;
  layout.client_height = client.height;
  for (Rect* control : {&layout.label1, &layout.track_bar1, &layout.label4,
                        &layout.label3, &layout.check_box1, &layout.label2,
                        &layout.label5, &layout.button1, &layout.check_box2}) {
    *control = ScaleDesignRect(*control, h);
  }
  for (size_t i = 0; i < kSettingCount; ++i) {
    // A width of 0 marks a row that has no added control.
    if (layout.added[i].width > 0) {
      layout.added[i] = ScaleDesignRect(layout.added[i], h);
    }
    if (layout.added_label[i].width > 0) {
      layout.added_label[i] = ScaleDesignRect(layout.added_label[i], h);
    }
  }
  layout.note = ScaleDesignRect(layout.note, h);
  layout.heading_font = ScaleDesignLength(layout.heading_font, h);
  layout.end_font = ScaleDesignLength(layout.end_font, h);
  layout.form_font = ScaleDesignLength(layout.form_font, h);
  return layout;
}

}  // namespace mozaru
