#include "platform/jpeg_stretch.h"

#include <cairomm/context.h>
#include <cairomm/pattern.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/pixels.h"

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

// Stretches the decoded rows onto a result surface band by band, so the
// decoded picture never exists whole: at 3840x2160 that saves the 50 MB or
// more it would take next to the 33 MB result. Each band keeps the rows the
// next result rows still need, and a result row is painted only from a band
// holding every row its filter reads, so the seams are invisible.
//
// cairo's bilinear filter is fast, but shrinking by two or more it would
// skip source pixels and alias fine detail; its GOOD filter, a box, takes
// some twenty times as long (a quarter of a second at 3840x2160). So where
// the decoded picture is two or more times the result in a direction, whole
// groups of pixels are averaged first as the rows arrive, leaving the
// bilinear filter a shrink below two.
class StretchSink final : public RowSink {
 public:
  StretchSink(int width, int height) : width_(width), height_(height) {}

  bool Start(int width, int height) noexcept override {
    decoded_width_ = width;
    decoded_height_ = height;
    group_width_ = GroupSize(width, width_);
    group_height_ = GroupSize(height, height_);
    direct_ = group_width_ == 1 && group_height_ == 1;
    grouped_width_ = (width + group_width_ - 1) / group_width_;
    grouped_height_ = (height + group_height_ - 1) / group_height_;
    scale_x_ = static_cast<double>(grouped_width_) / width_;
    scale_y_ = static_cast<double>(grouped_height_) / height_;
    // The most rows one result row reads; a band keeps fewer than that, so
    // kBandRows new rows always fit.
    const int reach =
        static_cast<int>(std::ceil(scale_y_)) + 2 * kFilterReach + 2;
    band_rows_ = std::min(grouped_height_, reach + kBandRows);
    stride_ = Cairo::ImageSurface::format_stride_for_width(Cairo::FORMAT_RGB24,
                                                           grouped_width_);
    return Guard([&] {
      band_ = AllocatePixels(static_cast<size_t>(stride_) * band_rows_);
      if (!direct_) {
        incoming_ = AllocatePixels(size_t{4} * decoded_width_ * kRowsPerRead);
        sums_.assign(size_t{4} * grouped_width_, 0);
      }
      result_ = CreateSurface(width_, height_);
      context_ = Cairo::Context::create(result_);
      context_->set_operator(Cairo::OPERATOR_SOURCE);
    });
  }

  Band NextBand() noexcept override {
    if (direct_) {
      return {band_.get() + held_rows_ * stride_, stride_,
              band_rows_ - held_rows_};
    }
    return {incoming_.get(), ptrdiff_t{4} * decoded_width_,
            std::min(kRowsPerRead, group_height_ - gathered_rows_)};
  }

  bool FinishBand(int rows) noexcept override {
    decoded_rows_ += rows;
    const bool all_in = decoded_rows_ == decoded_height_;
    if (direct_) {
      held_rows_ += rows;
    } else {
      AddToGroup(rows);
      if (gathered_rows_ < group_height_ && !all_in) return true;
      FinishGroup(band_.get() + held_rows_ * stride_);
      ++held_rows_;
    }
    if (held_rows_ < band_rows_ && !all_in) return true;

    const int band_end = band_start_ + held_rows_;
    int paint_end = next_result_row_;
    if (all_in) {
      paint_end = height_;
    } else {
      while (paint_end < height_ && LastRowRead(paint_end) < band_end) {
        ++paint_end;
      }
    }
    if (paint_end > next_result_row_ &&
        !Guard([&] { PaintRows(next_result_row_, paint_end); })) {
      return false;
    }
    next_result_row_ = paint_end;

    const int keep_from =
        std::clamp(FirstRowRead(next_result_row_), band_start_, band_end);
    held_rows_ = band_end - keep_from;
    std::memmove(band_.get(), band_.get() + (keep_from - band_start_) * stride_,
                 static_cast<size_t>(held_rows_) * stride_);
    band_start_ = keep_from;
    return true;
  }

  Cairo::RefPtr<Cairo::ImageSurface> TakeResult() {
    result_->flush();
    context_.clear();
    return std::move(result_);
  }

 private:
  int FirstRowRead(int result_row) const {
    return static_cast<int>(std::floor(result_row * scale_y_)) - kFilterReach;
  }

  int LastRowRead(int result_row) const {
    return static_cast<int>(std::ceil((result_row + 1) * scale_y_)) - 1 +
           kFilterReach;
  }

  // The largest power of two not above the shrink, so that a full group's
  // average is a shift, and at most 4096, so that a group's sum of 255s fits
  // in 32 bits.
  static int GroupSize(int decoded, int result) {
    return static_cast<int>(std::bit_floor(
        static_cast<unsigned>(std::clamp(decoded / result, 1, 4096))));
  }

  // Adds incoming rows to the sums of their column groups. All four bytes of
  // a pixel are summed alike, whatever their order.
  void AddToGroup(int rows) {
    const int group_shift =
        std::countr_zero(static_cast<unsigned>(group_width_));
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

  // Writes the group's averages as one band row and starts the next group.
  void FinishGroup(unsigned char* __restrict band_row) {
    const uint32_t* __restrict sum = sums_.data();
    int column = 0;
    if (gathered_rows_ == group_height_) {
      const int full_columns = decoded_width_ / group_width_;
      const int shift =
          std::countr_zero(static_cast<unsigned>(group_width_ * group_height_));
      const uint32_t half = (1u << shift) >> 1;
      for (int i = 0; i < 4 * full_columns; ++i) {
        band_row[i] = static_cast<unsigned char>((sum[i] + half) >> shift);
      }
      column = full_columns;
    }
    // A short group: the last columns, or the last rows of the picture.
    for (; column < grouped_width_; ++column) {
      const uint32_t count = GroupColumns(column) * gathered_rows_;
      for (int i = 0; i < 4; ++i) {
        band_row[4 * column + i] = static_cast<unsigned char>(
            (sum[4 * column + i] + count / 2) / count);
      }
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    gathered_rows_ = 0;
  }

  // The last group of columns may be short.
  int GroupColumns(int column) const {
    return std::min(group_width_, decoded_width_ - column * group_width_);
  }

  // Paints result rows [first, end) from the rows held in the band. The
  // surface over the band shows only the rows held, so that at the bottom of
  // the picture cairo pads from the last real row.
  void PaintRows(int first, int end) {
    auto rows = Cairo::ImageSurface::create(
        band_.get(), Cairo::FORMAT_RGB24, grouped_width_, held_rows_, stride_);
    auto pattern = Cairo::SurfacePattern::create(rows);
    pattern->set_filter(Cairo::FILTER_BILINEAR);
    pattern->set_extend(Cairo::EXTEND_PAD);
    pattern->set_matrix(
        Cairo::Matrix(scale_x_, 0, 0, scale_y_, 0, -band_start_));
    context_->save();
    context_->rectangle(0, first, width_, end - first);
    context_->clip();
    context_->set_source(pattern);
    context_->paint();
    context_->restore();
    rows->finish();
  }

  const int width_;
  const int height_;
  int decoded_width_ = 0;
  int decoded_height_ = 0;
  int decoded_rows_ = 0;
  // Decoded pixels averaged into one band pixel in each direction.
  int group_width_ = 1;
  int group_height_ = 1;
  bool direct_ = true;  // no grouping: rows decode straight into the band
  int grouped_width_ = 0;
  int grouped_height_ = 0;
  PixelBuffer incoming_;   // decoded rows to be grouped
  int gathered_rows_ = 0;  // rows of the current group summed so far
  std::vector<uint32_t> sums_;
  double scale_x_ = 1;  // band pixels per result pixel
  double scale_y_ = 1;
  int stride_ = 0;
  int band_rows_ = 0;
  PixelBuffer band_;
  int band_start_ = 0;  // the grouped row in the band's first row
  int held_rows_ = 0;
  int next_result_row_ = 0;
  Cairo::RefPtr<Cairo::ImageSurface> result_;
  Cairo::RefPtr<Cairo::Context> context_;
};

}  // namespace

JpegResult StretchFrom(const Source& source, const std::string& origin,
                       int width, int height, int64_t pixel_budget) {
  if (std::string bad = CheckSize(width, height, kMaxSurfaceSide);
      !bad.empty()) {
    return Failure(origin + ": " + bad);
  }
  StretchSink sink(width, height);
  JpegResult result =
      Decode(source, origin,
             {width, height, pixel_budget, /*simd_scales=*/true}, sink);
  if (result.error.empty()) result.surface = sink.TakeResult();
  return result;
}

}  // namespace mozaru::platform
