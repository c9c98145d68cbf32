#pragma once

// The blend of jpeg_bilinear.h in two passes, for a stretch that enlarges
// the picture's rows: each source row is blended across its two columns
// once, into 16-bit sums that all the result rows sampling it share, and
// each result row is then blended down from two such rows. BlendRow blends
// down first and across second; the sums are the same integers either way
// (no step truncates before the last shift), so the pixels are too. Where
// a source row serves two or more result rows (on a screen larger than the
// picture) this does half the gathering.

#include <cstdint>

#include "platform/jpeg_bilinear.h"

namespace mozaru::platform::bilinear {

// The blend across the columns of one source row: for each of the
// columns' result pixels, four sums (one a channel, in the pixel's byte
// order) of its two source pixels weighted as `columns` says, each at most
// 255 * 128.
void AcrossRow(const unsigned char* row, const ColumnSampling& columns,
               uint16_t* sums);

// One result row of `width` pixels from the sums of its two source rows,
// weighted top_weight and bottom_weight (adding up to 128, each below
// 128), shifted right by 14 as BlendRow does.
void DownRow(const uint16_t* top, const uint16_t* bottom, int top_weight,
             int bottom_weight, int width, uint32_t* out);

}  // namespace mozaru::platform::bilinear
