#include "model/layout.h"

#include <gtest/gtest.h>

namespace mozaru {
namespace {

TEST(LayoutTest, BoardAt96PixelsPerInch) {
  const Layout layout = ComputeLayout(1024, 768, 96);
  EXPECT_EQ(layout.scale_factor, 10000);
  EXPECT_EQ(layout.frame, (Rect{522, 294, 375, 375}));
  EXPECT_EQ(layout.tiles[0], (Rect{525, 297, 90, 90}));
  // One step along both axes: 525 + 93 and 297 + 93, which leaves 3 pixels between tiles of 90.
  EXPECT_EQ(layout.tiles[5], (Rect{618, 390, 90, 90}));
  EXPECT_EQ(layout.tiles[15], (Rect{804, 576, 90, 90}));
  EXPECT_EQ(layout.tile_font_height, 88);
  EXPECT_EQ(layout.count_font_height, 65);
  EXPECT_EQ(layout.strip_font_height, 20);
}

// The fixed controls at 96 pixels per inch are the design places scaled by
// 12/13 with the right and bottom edges rounded, not the sizes.
TEST(LayoutTest, FixedControlsAt96PixelsPerInch) {
  const Layout layout = ComputeLayout(1920, 1080, 96);
  // The left edge is 667 * 12/13 = 615.7, so 616; the right is 781 * 12/13 = 720.9, so 721,
  // leaving 105.
  EXPECT_EQ(layout.count_label, (Rect{616, 24, 105, 65}));
  const std::array<Rect, 4> meaning{{{16, 16, 42, 481},
                                     {96, 16, 42, 481},
                                     {184, 16, 42, 481},
                                     {264, 16, 42, 481}}};
  // Each strip starts where its meaning strip ends, as in 16 + 42 = 58.
  const std::array<Rect, 4> reading{{{58, 16, 22, 481},
                                     {138, 16, 23, 481},
                                     {226, 16, 22, 481},
                                     {306, 16, 23, 481}}};
  EXPECT_EQ(layout.meaning_strips, meaning);
  EXPECT_EQ(layout.reading_strips, reading);
}

TEST(LayoutTest, OddSizesTruncate) {
  struct Case {
    const char* name;
    int width, height;
    Point frame;
  };
  // Halving drops the odd pixel: 1023 / 2 gives 511, and the frame starts 10 further right, at
  // 521.
  const Case cases[] = {
      {"even", 1024, 768, {522, 294}},
      {"odd width", 1023, 768, {521, 294}},
      {"odd height", 1024, 767, {522, 293}},
      {"full hd", 1920, 1080, {970, 450}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeLayout(c.width, c.height, 96).frame.origin(), c.frame)
        << c.name;
  }
}

TEST(LayoutTest, ScaleFactorRoundsHalvesToEven) {
  struct Case {
    int ppi;
    int64_t factor;
  };
  // 100 ppi gives 10416.67; 99 gives exactly 10312.5, which goes to even.
  const Case cases[] = {{96, 10000},  {120, 12500}, {144, 15000},
                        {100, 10417}, {99, 10312},  {101, 10521}};
  for (const Case& c : cases) EXPECT_EQ(ScaleFactor(c.ppi), c.factor) << c.ppi;
}

TEST(LayoutTest, TileOffsetsAt120PixelsPerInch) {
  const Layout layout = ComputeLayout(1024, 768, 120);
  EXPECT_EQ(layout.scale_factor, 12500);
  // Adding a rounded step of 116 each time would end at 351; three whole steps of 116.25 make
  // 348.75, so 3 + 349 = 352.
  const int expected[] = {3, 119, 235, 352};
  for (int i = 0; i < 4; ++i) {
    // Tiles are numbered down each column, so i * 4 moves right and i moves down.
    EXPECT_EQ(layout.tiles[i * 4].left - layout.frame.left, expected[i]);
    EXPECT_EQ(layout.tiles[i].top - layout.frame.top, expected[i]);
  }
  // The fixed controls grow with the form font, 15 pixels at 120 ppi.
  EXPECT_EQ(layout.form_text_height, 15);
  EXPECT_EQ(layout.meaning_strips[0], (Rect{20, 20, 53, 601}));
  EXPECT_EQ(layout.strip_font_height, 20);
}

TEST(LayoutTest, DesignResolutionKeepsDesignPlaces) {
  const Layout layout = ComputeLayout(1024, 768, 101);
  EXPECT_EQ(layout.form_text_height, 13);
  EXPECT_EQ(layout.count_label, (Rect{667, 26, 114, 70}));
  EXPECT_EQ(layout.tile_font_height, 94);
  // The design's pitch at its own resolution (93 scaled to 98) would leave
  // no gap between its 98-pixel tiles: they keep theirs of 3 pixels, in a
  // frame one pixel wider than the design's 406.
  EXPECT_EQ(layout.tiles[4].left - layout.tiles[0].right(), 3);
  EXPECT_EQ(layout.frame.width, 407);
}

TEST(LayoutTest, Rounding) {
  EXPECT_EQ(RoundHalfEven(5, 2), 2);
  EXPECT_EQ(RoundHalfEven(7, 2), 4);
  EXPECT_EQ(RoundHalfEven(-5, 2), -2);
  EXPECT_EQ(RoundHalfAway(5, 2), 3);
  EXPECT_EQ(RoundHalfAway(-5, 2), -3);
  EXPECT_EQ(RoundHalfAway(4, 3), 1);
}

// A caller that passes no screen has a bug, which the check shows where it
// happened, in release builds too.
TEST(LayoutTest, RejectsEmptyScreen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ComputeLayout(0, 768, 96),
               "layout\\.cpp:[0-9]+: check failed: screen.width > 0");
  EXPECT_DEATH(ComputeLayout(1024, 768, 0), "check failed");
}

}  // namespace
}  // namespace mozaru
