#include "platform/stretch_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mozaru::platform {
namespace {

// Rows a stretch band takes in at a time, besides the rows it keeps from the
// band before. Small enough to stay in cache, large enough that the cost of
// each cairo paint disappears.
constexpr int kBandRows = 128;

// How many rows beyond a result row's own share of the source cairo's
// bilinear filter may read: one for the neighbour when enlarging, and one for
// the rounding of its fixed-point sample positions.
constexpr int kFilterReach = 2;

// Rows the direct stretch keeps room for beyond those the next result row
// reads, so that the decoder fills several at a time.
constexpr int kSpareRows = 8;

// pixman's bilinear main loop with PAD repeat, for one result row.
BlendPlan::Row PlanRow(const bilinear::Sampling& sampling,
                       const bilinear::BandPaint& paint, int row, int index) {
  const int64_t y = sampling.y + int64_t{row - paint.first} * sampling.step_y;
  int top = static_cast<int>(y >> 16);
  int bottom = top;
  int bottom_weight = static_cast<int>(y >> 9 & 0x7F);
  int top_weight = 128 - bottom_weight;
  if (bottom_weight != 0) {
    bottom = top + 1;
  } else {
    // pixman blends the row with itself, half and half.
    top_weight = bottom_weight = 64;
  }
  top = paint.band_start + std::clamp(top, 0, paint.held - 1);
  bottom = paint.band_start + std::clamp(bottom, 0, paint.held - 1);
  return {top,
          bottom,
          top_weight,
          bottom_weight,
          index,
          std::min(top, bottom),
          std::max(top, bottom)};
}

}  // namespace

BandSchedule::BandSchedule(int height, int grouped_height, double scale_y)
    : height_(height), grouped_height_(grouped_height), scale_y_(scale_y) {
  // The most rows one result row reads; a band keeps fewer than that, so
  // kBandRows new rows always fit.
  const int reach =
      static_cast<int>(std::ceil(scale_y_)) + 2 * kFilterReach + 2;
  band_rows_ = std::min(grouped_height_, reach + kBandRows);
}

int BandSchedule::FirstRowRead(int row) const {
  return static_cast<int>(std::floor(row * scale_y_)) - kFilterReach;
}

int BandSchedule::LastRowRead(int row) const {
  return static_cast<int>(std::ceil((row + 1) * scale_y_)) - 1 + kFilterReach;
}

int BandSchedule::PaintEnd(int next, int band_end, bool all_in) const {
  if (all_in) return height_;
  while (next < height_ && LastRowRead(next) < band_end) ++next;
  return next;
}

std::vector<bilinear::BandPaint> BandSchedule::Paints() const {
  std::vector<bilinear::BandPaint> paints;
  int held = 0;
  int band_start = 0;
  int next = 0;
  int arrived = 0;
  for (;;) {
    const int added = std::min(band_rows_ - held, grouped_height_ - arrived);
    held += added;
    arrived += added;
    const bool all_in = arrived == grouped_height_;
    if (added == 0 && !all_in) return {};
    const int band_end = band_start + held;
    const int paint_end = PaintEnd(next, band_end, all_in);
    if (paint_end > next) {
      paints.push_back({next, paint_end, band_start, held});
    }
    next = paint_end;
    if (all_in) return paints;
    const int keep_from = std::clamp(FirstRowRead(next), band_start, band_end);
    held = band_end - keep_from;
    band_start = keep_from;
  }
}

std::optional<BlendPlan> PlanBlends(const BandSchedule& schedule,
                                    double scale_x, int width) {
  const std::vector<bilinear::BandPaint> paints = schedule.Paints();
  if (paints.empty()) return std::nullopt;
  const int height = schedule.height();
  BlendPlan plan;
  plan.rows.assign(height, {});
  for (const bilinear::BandPaint& paint : paints) {
    const std::optional<bilinear::Sampling> sampling =
        bilinear::CairoSampling(scale_x, schedule.scale_y(), width, paint);
    if (!sampling) return std::nullopt;
    const int index = static_cast<int>(plan.samplings.size());
    plan.samplings.push_back(*sampling);
    for (int row = paint.first; row < paint.end; ++row) {
      plan.rows[row] = PlanRow(*sampling, paint, row, index);
    }
  }
  // The ring holds the rows from the lowest any later result row reads
  // up to the highest the next one reads, plus room for new rows.
  int span = 1;
  int lowest = std::numeric_limits<int>::max();
  plan.keep_from.resize(height);
  for (int row = height - 1; row >= 0; --row) {
    lowest = std::min(lowest, plan.rows[row].first);
    span = std::max(span, plan.rows[row].last - lowest + 1);
    plan.keep_from[row] = lowest;
  }
  plan.ring_rows = std::min(schedule.grouped_height(), span + kSpareRows);
  return plan;
}

}  // namespace mozaru::platform
