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
#include <vector>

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

// How the pixels of a result row sample their two source rows: for each, the
// source column left of its sample and the weights of that column and the
// next, which add up to 128. Columns beyond the source row repeat its edge
// pixels (EXTEND_PAD).
class ColumnSampling {
 public:
  ColumnSampling(const Sampling& sampling, int result_width, int source_width);

  const Sampling& sampling() const { return sampling_; }
  int width() const { return static_cast<int>(left_.size()); }
  int source_width() const { return source_width_; }
  // For each result pixel, the source column left of its sample (-2 to
  // source_width) and four copies of its weights, laid out as BlendRow
  // multiplies them.
  const int32_t* left() const { return left_.data(); }
  const uint32_t* weights() const { return weights_.data(); }
  // The pixels whose two columns both lie inside the source row.
  int inside_begin() const { return inside_begin_; }
  int inside_end() const { return inside_end_; }

 private:
  friend void BlendRow(const unsigned char*, const unsigned char*, int, int,
                       const ColumnSampling&, uint32_t*);

  Sampling sampling_;
  int source_width_ = 0;
  std::vector<int32_t> left_;  // -2 to source_width
  // For each pixel, four copies of its left weight | right weight << 16: one
  // for each channel, laid out as the blend multiplies them.
  std::vector<uint32_t> weights_;
  // The pixels whose two columns both lie inside the source row.
  int inside_begin_ = 0;
  int inside_end_ = 0;
};

// Whether this processor runs BlendRow's vector path (AVX2 on x86-64).
// Without it the stretch goes through cairo.
bool HaveBlends();

// One result row from its two source rows, `top` and `bottom`, weighted
// top_weight and bottom_weight (adding up to 128, each below 128): for each
// pixel, both source rows' pixels in its two columns are blended down the
// rows (a 16-bit sum), then across the columns (a 32-bit sum), and the sum
// shifted right by 14, as pixman does.
void BlendRow(const unsigned char* top, const unsigned char* bottom,
              int top_weight, int bottom_weight, const ColumnSampling& columns,
              uint32_t* out);

}  // namespace mozaru::platform::bilinear
