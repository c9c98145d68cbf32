#pragma once

// Which rows of the decoded (and grouped) picture each result row of the
// stretch reads. The stretch was cairo's bilinear filter painted band by
// band: each band kept the rows the next result rows still needed, and a
// result row was painted only from a band holding every row its filter
// reads, so the seams are invisible. The direct stretch computes the same
// pixels from a ring of a few rows, but cairo splits the pattern offset off
// differently for each band, so the sample positions of a row depend on the
// band that painted it: the band schedule is still worked out for it.

#include <optional>
#include <vector>

#include "platform/jpeg_bilinear.h"

namespace mozaru::platform {

// The bands of the cairo painter, for a result `height` rows high painted
// from `grouped_height` rows, scale_y of them for each result row.
class BandSchedule {
 public:
  BandSchedule() = default;
  BandSchedule(int height, int grouped_height, double scale_y);

  int height() const { return height_; }
  int grouped_height() const { return grouped_height_; }
  double scale_y() const { return scale_y_; }
  // The rows a band holds at the most.
  int band_rows() const { return band_rows_; }
  // The first and the last grouped row that result row `row` may read.
  int FirstRowRead(int row) const;
  int LastRowRead(int row) const;
  // The end of the result rows a band paints, from `next` on: every row
  // whose filter reads only rows before `band_end`, or all when the picture
  // is all in.
  int PaintEnd(int next, int band_end, bool all_in) const;
  // Every paint of the schedule, the band filled as the decoder fills it.
  // Empty should the bands stop moving on, which they never should.
  std::vector<bilinear::BandPaint> Paints() const;

 private:
  int height_ = 0;
  int grouped_height_ = 0;
  double scale_y_ = 1;
  int band_rows_ = 0;
};

// For every result row of the direct stretch, the grouped rows it blends
// with their weights, as each band's paint would have sampled them, and the
// ring of rows that holds what is still to be read.
struct BlendPlan {
  struct Row {
    int top = 0;
    int bottom = 0;
    int top_weight = 0;  // top_weight + bottom_weight == 128
    int bottom_weight = 0;
    int sampling =
        0;          // the index in `samplings` of the paint that stood for it
    int first = 0;  // the lower of top and bottom
    int last = 0;   // the higher
  };
  std::vector<bilinear::Sampling> samplings;  // one for each paint
  std::vector<Row> rows;                      // one for each result row
  std::vector<int> keep_from;  // the lowest row read from each row on
  int ring_rows = 0;
};

// The plan for a result `width` pixels wide, scale_x grouped pixels for
// each; nothing when some paint would not have been a bilinear stretch
// (see bilinear::CairoSampling), and the cairo painter then runs.
std::optional<BlendPlan> PlanBlends(const BandSchedule& schedule,
                                    double scale_x, int width);

}  // namespace mozaru::platform
