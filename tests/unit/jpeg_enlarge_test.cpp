#include "platform/jpeg_enlarge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/jpeg_bilinear.h"

namespace mozaru::platform::bilinear {
namespace {

// Blended across first and down second, every pixel comes out as BlendRow
// makes it blending down first: the samplings of enlarging stretches, with
// columns beyond both edges and row widths that leave the vector loops a
// remainder, and row weights from nearly all top to nearly all bottom.
TEST(JpegEnlargeTest, AcrossThenDownIsBlendRowsPixels) {
  const struct {
    const char* what;
    int source_width;
    int width;
    Sampling sampling;
  } cases[] = {
      // 1920 to 3840: a quarter pixel back from the first column.
      {"twice the width", 1920, 3840, {-0x4000, 0, 0x8000, 0x8000}},
      {"a third more, odd widths", 97, 131, {-0x1900, 0, 0xBD8B, 0xBD8B}},
      {"past both edges", 40, 77, {-0x28000, 0, 0x9000, 0x9000}},
      {"whole columns: all weight on the left", 50, 100, {0, 0, 0x8000, 0}},
      {"one pixel", 1, 3, {-0x5555, 0, 0x5555, 0x5555}},
  };
  std::mt19937 random(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ColumnSampling columns(c.sampling, c.width, c.source_width);
    std::vector<unsigned char> top(size_t{4} * c.source_width);
    std::vector<unsigned char> bottom(top.size());
    for (unsigned char& byte : top) byte = static_cast<unsigned char>(random());
    for (unsigned char& byte : bottom) {
      byte = static_cast<unsigned char>(random());
    }
    std::vector<uint16_t> top_sums(size_t{4} * c.width);
    std::vector<uint16_t> bottom_sums(top_sums.size());
    AcrossRow(top.data(), columns, top_sums.data());
    AcrossRow(bottom.data(), columns, bottom_sums.data());
    for (const int top_weight : {1, 32, 64, 96, 127}) {
      std::vector<uint32_t> want(c.width);
      std::vector<uint32_t> got(c.width);
      BlendRow(top.data(), bottom.data(), top_weight, 128 - top_weight, columns,
               want.data());
      DownRow(top_sums.data(), bottom_sums.data(), top_weight, 128 - top_weight,
              c.width, got.data());
      int wrong = 0;
      int first = -1;
      for (int i = 0; i < c.width; ++i) {
        if (got[i] != want[i] && wrong++ == 0) first = i;
      }
      EXPECT_EQ(wrong, 0) << "top weight " << top_weight
                          << ", first wrong pixel " << first;
    }
  }
}

}  // namespace
}  // namespace mozaru::platform::bilinear
