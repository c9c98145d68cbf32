/*
 * Shrinks decoded rows by averaging blocks of pixels into one pixel each. The caller fills the
 * rows Room offers and reports them to Add, repeating until Complete or the end of the picture;
 * Finish then writes one averaged row and clears the state for the next groups. Between calls only
 * the column sums and the count of gathered rows carry over.
 */
#include "platform/pixel_groups.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace mozaru::platform {

// 3840 onto 1000 gives 3, rounded down to 2, which leaves 1920 onto 1000. An enlargement divides
// to 0 and is raised to 1. `result` must not be 0.
int PixelGroups::GroupSize(int decoded, int result) {
  return static_cast<int>(std::bit_floor(
      static_cast<unsigned>(std::clamp(decoded / result, 1, 4096))));
}

Result<PixelGroups> PixelGroups::Create(int decoded_width, int group_width,
                                        int group_height) {
  MOZARU_TRY_ASSIGN(PixelBuffer incoming,
                    AllocatePixels(size_t{4} * decoded_width * kRowsPerRead));
  return PixelGroups(decoded_width, group_width, group_height,
                     std::move(incoming));
}

// The grouped width rounds up: 1001 pixels in groups of 4 make 251 columns, the last one pixel
// wide.
PixelGroups::PixelGroups(int decoded_width, int group_width, int group_height,
                         PixelBuffer incoming)
    : decoded_width_(decoded_width),
      group_width_(group_width),
      group_height_(group_height),
      grouped_width_((decoded_width + group_width - 1) / group_width),
      incoming_(std::move(incoming)),
      sums_(size_t{4} * grouped_width_, 0) {}

// Never reaches past the current group, so Add need not split rows between groups. A complete
// group leaves no room until Finish. Each band starts at the top of the buffer, since Add has
// already summed what was there.
RowSink::Band PixelGroups::Room() {
  return {incoming_.get(), ptrdiff_t{4} * decoded_width_,
          std::min(kRowsPerRead, group_height_ - gathered_rows_)};
}

// All four bytes of a pixel are summed alike, whatever their order.
void PixelGroups::Add(int rows) {
  const int group_shift = std::countr_zero(static_cast<unsigned>(group_width_));
  for (int row = 0; row < rows; ++row) {
    const unsigned char* __restrict pixel =
        incoming_.get() + ptrdiff_t{4} * decoded_width_ * row;
    uint32_t* __restrict sum = sums_.data();
    if (group_width_ == 1) {
      // The common case, grouping rows only, in a form that vectorises.
      for (int i = 0; i < 4 * decoded_width_; ++i) sum[i] += pixel[i];
      continue;
    }
    for (int x = 0; x < decoded_width_; ++x) {
      for (int i = 0; i < 4; ++i) {
        sum[4 * (x >> group_shift) + i] += pixel[4 * x + i];
      }
    }
  }
  gathered_rows_ += rows;
}

// Needs at least one gathered row, or the division for short groups would be by zero.
void PixelGroups::Finish(unsigned char* __restrict row) {
  const uint32_t* __restrict sum = sums_.data();
  int column = 0;
  if (gathered_rows_ == group_height_) {
    const int full_columns = decoded_width_ / group_width_;
    const int shift =
        std::countr_zero(static_cast<unsigned>(group_width_ * group_height_));
    // Rounds to nearest: a 2x2 sum of 10 gives (10 + 2) >> 2 = 3. Shifting up and then down gives
    // 0 for a 1x1 group.
    const uint32_t half = (1u << shift) >> 1;
    for (int i = 0; i < 4 * full_columns; ++i) {
      row[i] = static_cast<unsigned char>((sum[i] + half) >> shift);
    }
    column = full_columns;
  }
  // A short group: the last columns, or the last rows of the picture.
  for (; column < grouped_width_; ++column) {
    // Ten pixels in groups of 4 leave 2 columns for the last; with 3 rows gathered, it is divided
    // by 6.
    const uint32_t count = GroupColumns(column) * gathered_rows_;
    for (int i = 0; i < 4; ++i) {
      row[4 * column + i] =
          static_cast<unsigned char>((sum[4 * column + i] + count / 2) / count);
    }
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  gathered_rows_ = 0;
}

int PixelGroups::GroupColumns(int column) const {
  return std::min(group_width_, decoded_width_ - column * group_width_);
}

}  // namespace mozaru::platform
