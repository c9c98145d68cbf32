#include "base/geometry.h"

#include <gtest/gtest.h>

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
  for (const auto& c : cases) {
    const Rect got = c.area.Intersect(screen);
    EXPECT_EQ(got, c.expected) << c.area.left << "," << c.area.top;
    EXPECT_EQ(got.Empty(), c.expected.width == 0);
  }
}

}  // namespace
}  // namespace mozaru
