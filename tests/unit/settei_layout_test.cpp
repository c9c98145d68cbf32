/*
 * Pins down how the settings dialog's layout scales with the screen's pixels per inch. The
 * resolution gives a text height, and design lengths scale by that height over 13, the height at
 * which the design keeps its own numbers. The tests go from single lengths and rectangles to whole
 * layouts, then walk the settings table to check the controls placed below the design.
 */
#include "model/settei_layout.h"

#include <gtest/gtest.h>

namespace mozaru {
namespace {

TEST(SetteiLayoutTest, ScalingRoundsEachEdgeToTheNearestPixel) {
  // The expected lengths are value * text_height / 13, rounded: 174 at 12 is 160.6, so 161, and 1
  // at 6 is 0.46, so 0.
  const struct {
    int value;
    int text_height;
    int scaled;
  } kCases[] = {
      {26, 12, 24}, {174, 12, 161}, {269, 12, 248}, {353, 12, 326},
      {17, 12, 16}, {14, 12, 13},   {13, 12, 12},   {13, 15, 15},
      {39, 12, 36}, {13, 6, 6},     {1, 6, 0},      {26, 13, 26},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ScaleDesignLength(c.value, c.text_height), c.scaled)
        << c.value << " at " << c.text_height;
  }
  // Each edge is rounded on its own, so the width is not the scaled width.
  EXPECT_EQ(ScaleDesignRect({26, 43, 148, 27}, 12), (Rect{24, 40, 137, 25}));
  // A Rect is left, top, width and height. The right edge 60 + 70 = 130 scales to 120 and the left
  // edge to 55, which leaves a width of 65.
  EXPECT_EQ(ScaleDesignRect({60, 276, 70, 36}, 12), (Rect{55, 255, 65, 33}));
}

TEST(SetteiLayoutTest, TextHeightFollowsTheScreen) {
  // The heights fit pixels_per_inch * 13 / 101, rounded: 97 gives 12.49, so 12, and 144 gives
  // 18.53, so 19.
  const struct {
    int pixels_per_inch;
    int text_height;
  } kCases[] = {{96, 12}, {101, 13}, {97, 12}, {120, 15}, {144, 19}};
  for (const auto& c : kCases) {
    EXPECT_EQ(SetteiTextHeight(c.pixels_per_inch), c.text_height)
        << c.pixels_per_inch;
  }
}

TEST(SetteiLayoutTest, At96PixelsPerInch) {
  const SetteiLayout layout = ComputeSetteiLayout(96);
  EXPECT_EQ(layout.text_height, 12);
  EXPECT_EQ(layout.client_width, 248);
  EXPECT_EQ(layout.track_bar1, (Rect{24, 40, 137, 25}));
  EXPECT_EQ(layout.button1, (Rect{55, 255, 65, 33}));
  EXPECT_EQ(layout.label5, (Rect{8, 132, 214, 113}));
  EXPECT_EQ(layout.check_box2, (Rect{8, 295, 225, 25}));
  EXPECT_EQ(layout.heading_font, 16);
  EXPECT_EQ(layout.end_font, 13);
  EXPECT_EQ(layout.form_font, 12);
}

TEST(SetteiLayoutTest, TheDesignResolutionKeepsTheDesign) {
  const SetteiLayout layout = ComputeSetteiLayout(101);
  EXPECT_EQ(layout.client_width, 269);
  EXPECT_EQ(layout.track_bar1, (Rect{26, 43, 148, 27}));
  EXPECT_EQ(layout.label5, (Rect{9, 143, 232, 122}));
  EXPECT_EQ(layout.heading_font, 17);
  // 100 and 102 pixels per inch still give a 13-pixel form font.
  EXPECT_EQ(ComputeSetteiLayout(100), layout);
  EXPECT_EQ(ComputeSetteiLayout(102), layout);
}

TEST(SetteiLayoutTest, LargerScreensScaleUp) {
  const SetteiLayout layout = ComputeSetteiLayout(144);  // 19/13
  EXPECT_EQ(layout.client_width, 393);
  EXPECT_EQ(layout.track_bar1, (Rect{38, 63, 216, 39}));
  EXPECT_EQ(layout.heading_font, 25);
  EXPECT_EQ(layout.end_font, 20);
  EXPECT_EQ(layout.form_font, 19);
}

// The settings the design does not hold get a line each below it, in the
// rows' order, with the note on who starts the saver after the launcher's
// ones; the client area ends below the last of them.
TEST(SetteiLayoutTest, AddedControlsStandBelowTheDesign) {
  for (const int ppi : {96, 101, 144}) {
    SCOPED_TRACE(ppi);
    const SetteiLayout layout = ComputeSetteiLayout(ppi);
    int top = layout.check_box2.bottom();
    // The added array runs parallel to kSettings; a control that the design already places leaves
    // an empty Rect there.
    for (size_t i = 0; i < kSettingCount; ++i) {
      const Rect& box = layout.added[i];
      const std::string_view name = kSettings[i].control.name;
      if (name == "TrackBar1" || name == "CheckBox1" || name == "CheckBox2") {
        EXPECT_EQ(box, Rect{}) << name;
        continue;
      }
      EXPECT_GT(box.top, top) << name;
      EXPECT_GT(box.height, 0) << name;
      EXPECT_LE(box.right(), layout.client_width) << name;
      // A spin button has a separate label, level with it and ending at or before its left edge.
      if (kSettings[i].control.kind == ControlKind::kSpinButton) {
        EXPECT_EQ(layout.added_label[i].top, box.top);
        EXPECT_LE(layout.added_label[i].right(), box.left);
      }
      top = box.bottom();
      if (name == "CheckBox3") {
        EXPECT_GT(layout.note.top, top);
        top = layout.note.bottom();
      }
    }
    // The margin under the last line is at least 1 pixel and less than the scaled 30, which is 28
    // at a text height of 12.
    EXPECT_GT(layout.client_height, top);
    EXPECT_LT(layout.client_height,
              top + ScaleDesignLength(30, layout.text_height));
  }
}

}  // namespace
}  // namespace mozaru
