#include "platform/jpeg_stretch.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/jpeg_bilinear.h"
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

// Rows the direct stretch keeps room for beyond those the next result row
// reads, so that the decoder fills several at a time.
constexpr int kSpareRows = 8;

// Stretches the decoded rows onto a result surface, so the decoded picture
// never exists whole: at 3840x2160 that saves the 50 MB or more it would
// take next to the 33 MB result.
//
// The stretch is cairo's bilinear filter as cairo painted it band by band:
// each band kept the rows the next result rows still needed, and a result
// row was painted only from a band holding every row its filter reads, so
// the seams are invisible. Where the processor allows (see jpeg_bilinear.h),
// the same pixels are now computed directly: each result row as soon as its
// two source rows have arrived, from a ring of a few rows that stays in the
// processor's cache, with no cairo paint and no band copied along. Each
// result pixel gathers its four source pixels straight from the two rows,
// rather than in a pass down each whole source row before one across, so
// that no row of sums passes through the cache beside the decoder's.
// The band schedule is still worked out, since cairo splits the pattern
// offset off differently for each band and so the sample positions of a row
// depend on the band that painted it.
//
// cairo's bilinear filter is fast, but shrinking by two or more it would
// skip source pixels and alias fine detail; its GOOD filter, a box, takes
// some twenty times as long (a quarter of a second at 3840x2160). So where
// the decoded picture is two or more times the result in a direction, whole
// groups of pixels are averaged first as the rows arrive, leaving the
// bilinear filter a shrink below two.
//
// With `out` the result rows go there as they are made instead of into a
// surface; only the cairo path, which paints bands of a whole surface,
// still stretches into one first.
class StretchSink final : public RowSink {
 public:
  StretchSink(int width, int height, StretchPainter painter, Surface recycled,
              PictureRows* out = nullptr)
      : width_(width),
        height_(height),
        painter_(painter),
        recycled_(std::move(recycled)),
        out_(out) {}

  bool Start(int width, int height) noexcept override {
    decoded_width_ = width;
    decoded_height_ = height;
    group_width_ = GroupSize(width, width_);
    group_height_ = GroupSize(height, height_);
    direct_ = group_width_ == 1 && group_height_ == 1;
    grouped_width_ = (width + group_width_ - 1) / group_width_;
    grouped_height_ = (height + group_height_ - 1) / group_height_;
    // A picture decoded at the screen's size was copied whole by cairo, so
    // its rows go straight into the result.
    copy_ = painter_ == StretchPainter::kFastest && width == width_ &&
            height == height_;
    if (copy_ && out_ != nullptr) return TakeRoom(0);
    if (copy_) return Guard([&] { result_ = Result(); });
    scale_x_ = static_cast<double>(grouped_width_) / width_;
    scale_y_ = static_cast<double>(grouped_height_) / height_;
    // The most rows one result row reads; a band keeps fewer than that, so
    // kBandRows new rows always fit.
    const int reach =
        static_cast<int>(std::ceil(scale_y_)) + 2 * kFilterReach + 2;
    band_rows_ = std::min(grouped_height_, reach + kBandRows);
    stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, grouped_width_);
    return Guard([&] {
      blending_ = painter_ == StretchPainter::kFastest &&
                  bilinear::HaveBlends() && PlanBlends();
      if (blending_) {
        band_ = AllocatePixels(static_cast<size_t>(stride_) * ring_rows_);
      } else {
        band_ = AllocatePixels(static_cast<size_t>(stride_) * band_rows_);
      }
      if (!direct_) {
        incoming_ = AllocatePixels(size_t{4} * decoded_width_ * kRowsPerRead);
        sums_.assign(size_t{4} * grouped_width_, 0);
      }
      if (!blending_ || out_ == nullptr) result_ = Result();
      if (!blending_) {
        context_ = CreateContext(result_.get());
        cairo_set_operator(context_.get(), CAIRO_OPERATOR_SOURCE);
      }
    });
  }

  Band NextBand() noexcept override {
    if (copy_ && out_ != nullptr) {
      return {room_.first_row, room_.stride,
              std::min(room_.rows, height_ - decoded_rows_)};
    }
    if (copy_) {
      return {cairo_image_surface_get_data(result_.get()) +
                  decoded_rows_ * cairo_image_surface_get_stride(result_.get()),
              cairo_image_surface_get_stride(result_.get()),
              height_ - decoded_rows_};
    }
    if (!direct_) {
      return {incoming_.get(), ptrdiff_t{4} * decoded_width_,
              std::min(kRowsPerRead, group_height_ - gathered_rows_)};
    }
    if (blending_) {
      const int slot = held_rows_ % ring_rows_;
      return {band_.get() + slot * stride_, stride_,
              std::min(RingRoom(), ring_rows_ - slot)};
    }
    return {band_.get() + held_rows_ * stride_, stride_,
            band_rows_ - held_rows_};
  }

  bool FinishBand(int rows) noexcept override {
    decoded_rows_ += rows;
    if (copy_ && out_ != nullptr) {
      return Written(decoded_rows_) &&
             (decoded_rows_ == height_ || TakeRoom(decoded_rows_));
    }
    if (copy_) return true;
    const bool all_in = decoded_rows_ == decoded_height_;
    if (direct_) {
      held_rows_ += rows;
    } else {
      AddToGroup(rows);
      if (gathered_rows_ < group_height_ && !all_in) return true;
      FinishGroup(blending_ ? RingRow(held_rows_)
                            : band_.get() + held_rows_ * stride_);
      ++held_rows_;
    }
    if (blending_) {
      // held_rows_ counts every grouped row so far; the ring holds the last
      // ones.
      while (next_result_row_ < height_ &&
             rows_[next_result_row_].last < held_rows_) {
        if (!BlendRow(next_result_row_)) return false;
        ++next_result_row_;
        if (out_ != nullptr && !Written(next_result_row_)) return false;
      }
      return true;
    }
    if (held_rows_ < band_rows_ && !all_in) return true;

    const int band_end = band_start_ + held_rows_;
    const int paint_end = PaintEnd(next_result_row_, band_end, all_in);
    if (paint_end > next_result_row_ &&
        !Guard([&] { PaintRows(next_result_row_, paint_end); })) {
      return false;
    }
    if (out_ != nullptr && !HandOut(next_result_row_, paint_end)) return false;
    next_result_row_ = paint_end;

    const int keep_from =
        std::clamp(FirstRowRead(next_result_row_), band_start_, band_end);
    held_rows_ = band_end - keep_from;
    std::memmove(band_.get(), band_.get() + (keep_from - band_start_) * stride_,
                 static_cast<size_t>(held_rows_) * stride_);
    band_start_ = keep_from;
    return true;
  }

  StretchPainter painter() const {
    return blending_ || copy_ ? StretchPainter::kFastest
                              : StretchPainter::kCairo;
  }

  Surface TakeResult() {
    if (blending_ || copy_) {
      cairo_surface_mark_dirty(result_.get());
    } else {
      cairo_surface_flush(result_.get());
      context_.reset();
    }
    return std::move(result_);
  }

 private:
  // Room in `out_` for the rows from `row` on.
  bool TakeRoom(int row) {
    room_ = out_->RoomFor(row);
    if (room_.rows > 0) return true;
    SetError("reading abandoned");
    return false;
  }

  // Tells `out_` that the rows before `end` are there.
  bool Written(int end) {
    if (out_->Written(end)) return true;
    SetError("reading abandoned");
    return false;
  }

  // Hands result rows [first, end) of the cairo path's surface to `out_`.
  bool HandOut(int first, int end) {
    cairo_surface_flush(result_.get());
    const unsigned char* data = cairo_image_surface_get_data(result_.get());
    const ptrdiff_t stride = cairo_image_surface_get_stride(result_.get());
    for (int row = first; row < end;) {
      if (!TakeRoom(row)) return false;
      const int rows = std::min(room_.rows, end - row);
      for (int i = 0; i < rows; ++i) {
        std::memcpy(room_.first_row + i * room_.stride,
                    data + (row + i) * stride, size_t{4} * width_);
      }
      row += rows;
      if (!Written(row)) return false;
    }
    return true;
  }

  // Where result row `row` goes; null when the reading is to stop.
  unsigned char* ResultRow(int row) {
    if (out_ == nullptr) {
      return cairo_image_surface_get_data(result_.get()) +
             static_cast<ptrdiff_t>(row) *
                 cairo_image_surface_get_stride(result_.get());
    }
    return TakeRoom(row) ? room_.first_row : nullptr;
  }

  // The surface the result goes into: the recycled one when there is one.
  Surface Result() {
    if (Surface surface = std::move(recycled_)) {
      cairo_surface_flush(surface.get());
      return surface;
    }
    return CreateSurface(width_, height_);
  }

  // One result row of the direct stretch: the grouped rows it blends, with
  // their weights (which add up to 128), and the paint that stood for it.
  struct RowPlan {
    int top = 0;
    int bottom = 0;
    int top_weight = 0;
    int bottom_weight = 0;
    int paint = 0;
    int first = 0;  // the lower of top and bottom
    int last = 0;   // the higher
  };

  int FirstRowRead(int result_row) const {
    return static_cast<int>(std::floor(result_row * scale_y_)) - kFilterReach;
  }

  int LastRowRead(int result_row) const {
    return static_cast<int>(std::ceil((result_row + 1) * scale_y_)) - 1 +
           kFilterReach;
  }

  // The end of the result rows a band paints, from `next` on: every row
  // whose filter reads only rows before `band_end`, or all when the picture
  // is all in.
  int PaintEnd(int next, int band_end, bool all_in) const {
    if (all_in) return height_;
    while (next < height_ && LastRowRead(next) < band_end) ++next;
    return next;
  }

  // The paints the cairo path makes: the same steps as FinishBand, with the
  // band filled as the decoder fills it. Empty should the bands stop moving
  // on, which they never should.
  std::vector<bilinear::BandPaint> BandPaints() const {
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
      const int keep_from =
          std::clamp(FirstRowRead(next), band_start, band_end);
      held = band_end - keep_from;
      band_start = keep_from;
    }
  }

  // Works out, for every result row, the rows and weights pixman would have
  // used in the cairo path, and the size of the ring. False when some paint
  // would not have been a bilinear stretch; the cairo path then runs.
  bool PlanBlends() {
    const std::vector<bilinear::BandPaint> paints = BandPaints();
    if (paints.empty()) return false;
    samplings_.clear();
    rows_.assign(height_, {});
    for (const bilinear::BandPaint& paint : paints) {
      const std::optional<bilinear::Sampling> sampling =
          bilinear::CairoSampling(scale_x_, scale_y_, width_, paint);
      if (!sampling) return false;
      const int index = static_cast<int>(samplings_.size());
      samplings_.push_back(*sampling);
      for (int row = paint.first; row < paint.end; ++row) {
        rows_[row] = PlanRow(*sampling, paint, row, index);
      }
    }
    // The ring holds the rows from the lowest any later result row reads
    // up to the highest the next one reads, plus room for new rows.
    int span = 1;
    int lowest = std::numeric_limits<int>::max();
    for (int row = height_ - 1; row >= 0; --row) {
      lowest = std::min(lowest, rows_[row].first);
      span = std::max(span, rows_[row].last - lowest + 1);
    }
    keep_from_.resize(height_);
    lowest = std::numeric_limits<int>::max();
    for (int row = height_ - 1; row >= 0; --row) {
      lowest = std::min(lowest, rows_[row].first);
      keep_from_[row] = lowest;
    }
    ring_rows_ = std::min(grouped_height_, span + kSpareRows);
    return true;
  }

  // pixman's bilinear main loop with PAD repeat, for one result row.
  static RowPlan PlanRow(const bilinear::Sampling& sampling,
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

  // Free rows in the ring for the decoder, counting from held_rows_.
  int RingRoom() const {
    const int keep = next_result_row_ < height_
                         ? std::min(keep_from_[next_result_row_], held_rows_)
                         : held_rows_;
    return keep + ring_rows_ - held_rows_;
  }

  unsigned char* RingRow(int row) const {
    return band_.get() + static_cast<ptrdiff_t>(row % ring_rows_) * stride_;
  }

  bool BlendRow(int row) {
    const RowPlan& plan = rows_[row];
    const bilinear::Sampling& sampling = samplings_[plan.paint];
    if (!columns_ || !(columns_->sampling() == sampling)) {
      columns_.emplace(sampling, width_, grouped_width_);
    }
    unsigned char* out = ResultRow(row);
    if (out == nullptr) return false;
    bilinear::BlendRow(RingRow(plan.top), RingRow(plan.bottom), plan.top_weight,
                       plan.bottom_weight, *columns_,
                       reinterpret_cast<uint32_t*>(out));
    return true;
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
    const Surface rows = CreateImageSurface(
        band_.get(), CAIRO_FORMAT_RGB24, grouped_width_, held_rows_, stride_);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(rows.get());
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, scale_x_, 0, 0, scale_y_, 0, -band_start_);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_rectangle(cr, 0, first, width_, end - first);
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_finish(rows.get());
  }

  const int width_;
  const int height_;
  const StretchPainter painter_;
  Surface recycled_;
  PictureRows* const out_;
  PictureRows::Room room_;  // in out_, from the row out_ was last asked for
  int decoded_width_ = 0;
  int decoded_height_ = 0;
  int decoded_rows_ = 0;
  // Decoded pixels averaged into one band pixel in each direction.
  int group_width_ = 1;
  int group_height_ = 1;
  bool copy_ = false;   // decoded at the result's size, straight into it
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
  // The band, or for the direct stretch the ring of ring_rows_ rows.
  PixelBuffer band_;
  int band_start_ = 0;  // the grouped row in the band's first row
  // The grouped rows held in the band, or for the direct stretch all the
  // grouped rows so far.
  int held_rows_ = 0;
  int next_result_row_ = 0;
  Surface result_;
  Context context_;

  // The direct stretch.
  bool blending_ = false;
  int ring_rows_ = 0;
  std::vector<bilinear::Sampling> samplings_;  // one for each cairo paint
  std::vector<RowPlan> rows_;                  // one for each result row
  std::vector<int> keep_from_;  // the lowest row read from each row on
  std::optional<bilinear::ColumnSampling> columns_;
};

// Decodes `source` into `sink`, which stretches to width x height.
Result<JpegPicture> Stretch(const Source& source, const std::string& origin,
                            int width, int height, int64_t pixel_budget,
                            std::stop_token stop, StretchSink& sink,
                            StretchPainter* used) {
  if (const Status usable = CheckSize(width, height, kMaxSurfaceSide);
      !usable) {
    return Error{origin + ": " + usable.message()};
  }
  Result<JpegPicture> result = Decode(source, origin,
                                      {.target_width = width,
                                       .target_height = height,
                                       .pixel_budget = pixel_budget,
                                       .simd_scales = true,
                                       .stop = std::move(stop)},
                                      sink);
  if (used != nullptr) *used = sink.painter();
  return result;
}

}  // namespace

Result<JpegPicture> StreamFrom(const Source& source, const std::string& origin,
                               int width, int height, int64_t pixel_budget,
                               PictureRows& rows, StretchPainter painter,
                               StretchPainter* used, std::stop_token stop) {
  StretchSink sink(width, height, painter, {}, &rows);
  return Stretch(source, origin, width, height, pixel_budget, std::move(stop),
                 sink, used);
}

Result<JpegPicture> StretchFrom(const Source& source, const std::string& origin,
                                int width, int height, int64_t pixel_budget,
                                StretchPainter painter, StretchPainter* used,
                                Surface recycled, std::stop_token stop) {
  StretchSink sink(width, height, painter, std::move(recycled));
  Result<JpegPicture> result = Stretch(
      source, origin, width, height, pixel_budget, std::move(stop), sink, used);
  if (result) result->surface = sink.TakeResult();
  return result;
}

}  // namespace mozaru::platform
