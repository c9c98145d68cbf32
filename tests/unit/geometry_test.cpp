/*
 * Checks the rectangle arithmetic on whole pixels: cutting one area to another, joining a list of
 * areas, and taking a hole out of one. Each test runs a table of cases against exact results, and
 * in the joining cases the order of the returned rectangles counts too. The joining and hole tests
 * also ask Contains about single pixels, so a result of the right shape or count still fails if it
 * loses a pixel.
 */
#include "base/geometry.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mozaru {
namespace {

TEST(RectTest, IntersectKeepsOnlyTheCommonPart) {
  const Rect screen{0, 0, 1920, 1080};
  const struct {
    Rect area;
    Rect expected;
  } cases[] = {
      {{10, 20, 30, 40}, {10, 20, 30, 40}},          // inside
      {{-5, -5, 10, 10}, {0, 0, 5, 5}},              // over the top left
      {{1900, 1070, 50, 50}, {1900, 1070, 20, 10}},  // over the bottom right
      {{-10, -10, 2000, 1200}, {0, 0, 1920, 1080}},  // around it
      {{1920, 0, 10, 10}, {1920, 0, 0, 0}},          // touching: empty
      {{3000, 3000, 10, 10}, {3000, 3000, 0, 0}},    // apart: empty
  };
  // An empty result keeps a place: the area at 3000,3000 comes back there with size 0 by 0, not
  // with the negative width 1920 - 3000. Over the bottom right, 1920 - 1900 leaves 20 columns and
  // 1080 - 1070 leaves 10 rows.
  for (const auto& c : cases) {
    const Rect got = c.area.Intersect(screen);
    EXPECT_EQ(got, c.expected) << c.area.left << "," << c.area.top;
    EXPECT_EQ(got.Empty(), c.expected.width == 0);
  }
}

TEST(RectTest, CoalesceJoinsOnlyNeighboursThatWasteLittle) {
  // Tile and right neighbour cover 12800 pixels and their box 164x80 = 13120, so they join. Tile
  // and diagonal need 164x164 = 26896 for the same 12800 and stay apart, yet all four cover 25600
  // of that box and become one.
  const Rect tile{100, 100, 80, 80};
  const Rect right_neighbour{184, 100, 80, 80};  // 4 px gap
  const Rect below{100, 184, 80, 80};
  const Rect label{900, 20, 120, 40};
  const Rect diagonal{184, 184, 80, 80};  // box twice the two
  const struct {
    const char* what;
    std::vector<Rect> rects;
    std::vector<Rect> expected;
  } cases[] = {
      {"a tile's old and new place",
       {tile, right_neighbour, label},
       {{100, 100, 164, 80}, label}},
      {"far apart stay apart", {tile, label}, {tile, label}},
      {"diagonal neighbours stay apart", {tile, diagonal}, {tile, diagonal}},
      {"a board of four becomes one",
       {tile, right_neighbour, below, diagonal},
       {{100, 100, 164, 164}}},
      {"the same area twice", {tile, tile}, {tile}},
      {"one inside another", {label, {910, 30, 10, 10}}, {label}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    const std::vector<Rect> got = Coalesce(c.rects);
    EXPECT_EQ(got, c.expected) << c.what;
    // Every pixel that was damaged is still covered.
    for (const Rect& r : c.rects) {
      // right() and bottom() lie one past the last pixel, hence the - 1: the tile at 100 with
      // width 80 ends at pixel 179.
      for (const auto& [x, y] : {std::pair{r.left, r.top},
                                 std::pair{r.right() - 1, r.bottom() - 1}}) {
        bool covered = false;
        for (const Rect& g : got) covered = covered || g.Contains(x, y);
        EXPECT_TRUE(covered) << c.what << " at " << x << "," << y;
      }
    }
  }
}

// What lies outside a hole: every pixel of the rectangle once, in the
// parts or in the hole, and none of the hole; a join that `may_join`
// refuses is not made.
TEST(RectTest, SubtractLeavesWhatLiesOutsideTheHole) {
  const Rect area{10, 10, 20, 10};
  const struct {
    const char* what;
    Rect hole;
    size_t parts;
  } cases[] = {
      {"apart", {50, 50, 5, 5}, 1},
      {"inside", {15, 12, 4, 4}, 4},
      {"around it", {0, 0, 100, 100}, 0},
      {"over the left", {5, 5, 10, 30}, 1},
      {"a band across", {0, 14, 100, 2}, 2},
      {"the top right", {25, 5, 10, 8}, 2},
  };
  for (const auto& c : cases) {
    const std::vector<Rect> parts = Subtract(area, c.hole);
    EXPECT_EQ(parts.size(), c.parts) << c.what;
    // The 40x40 grid reaches past the area on every side, so a part that sticks out is caught, and
    // a sum of 2 shows parts that overlap.
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        int in_parts = 0;
        for (const Rect& part : parts) in_parts += part.Contains(x, y);
        const int expected =
            area.Contains(x, y) && !c.hole.Contains(x, y) ? 1 : 0;
        ASSERT_EQ(in_parts, expected) << c.what << " at " << x << "," << y;
      }
    }
  }
  const Rect tile{100, 100, 80, 80};
  const Rect neighbour{184, 100, 80, 80};
  // The same pair joins in the test above; here the refusal alone keeps it apart.
  EXPECT_EQ(Coalesce({tile, neighbour}, [](const Rect&) { return false; }),
            (std::vector<Rect>{tile, neighbour}));
}

}  // namespace
}  // namespace mozaru
