#pragma once

// The bilinear stretch that cairo 1.16 and pixman 0.42 perform when a band
// of decoded rows is painted with FILTER_BILINEAR and EXTEND_PAD onto an
// RGB24 surface, redone by hand so that the rows can be stretched straight
// from the decoder into the result. Every pixel comes out as cairo and
// pixman make it: the same fixed-point sample positions (including the way
// cairo splits the pattern offset off differently for each band), the same
// seven-bit weights, the same truncation, and the same edges.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mozaru::platform::bilinear {

// One paint of the banded stretch: result rows [first, end) painted from
// `held` source rows, the first of which is source row `band_start`.
struct BandPaint {
  int first = 0;
  int end = 0;
  int band_start = 0;
  int held = 0;
};

// Where pixman samples the band for one paint, in 16.16 fixed point and in
// the band's own coordinates: pixel (i, j) of the painted area reads around
// (x + i * step_x, y + j * step_y), already moved back by half a pixel as
// the bilinear filter does.
struct Sampling {
  int64_t x = 0;
  int64_t y = 0;
  int32_t step_x = 0;
  int32_t step_y = 0;

  bool operator==(const Sampling&) const = default;
};

// The sampling of painting a band with the pattern matrix (scale_x, 0, 0,
// scale_y, 0, -paint.band_start) over result rows [paint.first, paint.end)
// of a surface result_width wide. Samples beyond the band repeat its edge
// pixels (EXTEND_PAD). Nothing when cairo would take another path: a
// nearest-neighbour copy (it treats matrices whose determinant is within
// 1/256 of 1 as pixel exact), a single colour, or a matrix pixman cannot
// hold.
std::optional<Sampling> CairoSampling(double scale_x, double scale_y,
                                      int result_width, const BandPaint& paint);

// Whether this processor runs the blends below (AVX2 on x86-64). Without
// them the stretch goes through cairo.
bool HaveBlends();

// out[i] = top[i] * top_weight + bottom[i] * bottom_weight for `bytes`
// bytes. The weights are below 128, so the sums fit in 16 bits.
void BlendRows(const unsigned char* top, const unsigned char* bottom,
               size_t bytes, int top_weight, int bottom_weight, int16_t* out);

// For each of `count` pixels, blends the vertically blended pixels
// blended[index[i]] and blended[index[i] + 1] (four 16-bit channels each)
// with the weights weights[i] & 0xFFFF and weights[i] >> 16, and stores the
// sum shifted right by 14 as one 32-bit pixel.
void BlendColumns(const int16_t* blended, const int32_t* index,
                  const uint32_t* weights, int count, uint32_t* out);

}  // namespace mozaru::platform::bilinear
