#include "platform/jpeg_stretch.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/jpeg_bilinear.h"
#include "platform/jpeg_enlarge.h"
#include "platform/pixel_groups.h"
#include "platform/pixels.h"
#include "platform/stretch_plan.h"

namespace mozaru::platform {
namespace {

// Stretches the decoded rows onto a result surface, so the decoded picture
// never exists whole: at 3840x2160 that saves the 50 MB or more it would
// take next to the 33 MB result.
//
// The stretch is cairo's bilinear filter as cairo painted it band by band
// (stretch_plan.h). Where the processor allows (see jpeg_bilinear.h), the
// same pixels are computed directly: each result row as soon as its two
// source rows have arrived, from a ring of a few rows that stays in the
// processor's cache, with no cairo paint and no band copied along. Each
// result pixel gathers its four source pixels straight from the two rows,
// rather than in a pass down each whole source row before one across, so
// that no row of sums passes through the cache beside the decoder's; on a
// screen with more rows than the picture, where each source row serves two
// or more result rows, the rows are blended across once each and kept for
// the result rows that share them (jpeg_enlarge.h). Where the decoded
// picture is two or more times the result in a direction, its pixels are
// averaged in groups first (pixel_groups.h).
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
    decoded_height_ = height;
    const int group_width = PixelGroups::GroupSize(width, width_);
    const int group_height = PixelGroups::GroupSize(height, height_);
    direct_ = group_width == 1 && group_height == 1;
    grouped_width_ = (width + group_width - 1) / group_width;
    grouped_height_ = (height + group_height - 1) / group_height;
    // A picture decoded at the screen's size was copied whole by cairo, so
    // its rows go straight into the result.
    copy_ = painter_ == StretchPainter::kFastest && width == width_ &&
            height == height_;
    if (copy_ && out_ != nullptr) return TakeRoom(0);
    if (copy_) {
      return Guard([&]() -> Status {
        MOZARU_TRY_ASSIGN(result_, Target());
        return {};
      });
    }
    scale_x_ = static_cast<double>(grouped_width_) / width_;
    scale_y_ = static_cast<double>(grouped_height_) / height_;
    schedule_ = BandSchedule(height_, grouped_height_, scale_y_);
    stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, grouped_width_);
    return Guard([&]() -> Status {
      if (painter_ == StretchPainter::kFastest && bilinear::HaveBlends()) {
        plan_ = PlanBlends(schedule_, scale_x_, width_);
      }
      blending_ = plan_.has_value();
      enlarging_ = blending_ && grouped_height_ < height_;
      if (enlarging_) {
        for (Across& across : across_) {
          across.sums.resize(size_t{4} * width_);
        }
      }
      const int band_rows =
          blending_ ? plan_->ring_rows : schedule_.band_rows();
      MOZARU_TRY_ASSIGN(
          band_, AllocatePixels(static_cast<size_t>(stride_) * band_rows));
      if (!direct_) {
        MOZARU_TRY_ASSIGN(
            groups_, PixelGroups::Create(width, group_width, group_height));
      }
      if (!blending_ || out_ == nullptr) {
        MOZARU_TRY_ASSIGN(result_, Target());
      }
      if (!blending_) {
        MOZARU_TRY_ASSIGN(context_, CreateContext(result_.get()));
        cairo_set_operator(context_.get(), CAIRO_OPERATOR_SOURCE);
      }
      return {};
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
    if (!direct_) return groups_.Room();
    if (blending_) {
      const int slot = held_rows_ % plan_->ring_rows;
      return {band_.get() + slot * stride_, stride_,
              std::min(RingRoom(), plan_->ring_rows - slot)};
    }
    return {band_.get() + held_rows_ * stride_, stride_,
            schedule_.band_rows() - held_rows_};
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
      groups_.Add(rows);
      if (!groups_.Complete() && !all_in) return true;
      groups_.Finish(blending_ ? RingRow(held_rows_)
                               : band_.get() + held_rows_ * stride_);
      ++held_rows_;
    }
    if (blending_) {
      // held_rows_ counts every grouped row so far; the ring holds the last
      // ones.
      while (next_result_row_ < height_ &&
             plan_->rows[next_result_row_].last < held_rows_) {
        if (!BlendRow(next_result_row_)) return false;
        ++next_result_row_;
        if (out_ != nullptr && !Written(next_result_row_)) return false;
      }
      return true;
    }
    if (held_rows_ < schedule_.band_rows() && !all_in) return true;

    const int band_end = band_start_ + held_rows_;
    const int paint_end =
        schedule_.PaintEnd(next_result_row_, band_end, all_in);
    if (paint_end > next_result_row_ &&
        !Guard([&] { return PaintRows(next_result_row_, paint_end); })) {
      return false;
    }
    if (out_ != nullptr && !HandOut(next_result_row_, paint_end)) return false;
    next_result_row_ = paint_end;

    const int keep_from = std::clamp(schedule_.FirstRowRead(next_result_row_),
                                     band_start_, band_end);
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
  Result<Surface> Target() {
    if (Surface surface = std::move(recycled_)) {
      cairo_surface_flush(surface.get());
      return surface;
    }
    return CreateSurface(width_, height_);
  }

  // Free rows in the ring for the decoder, counting from held_rows_.
  int RingRoom() const {
    const int keep =
        next_result_row_ < height_
            ? std::min(plan_->keep_from[next_result_row_], held_rows_)
            : held_rows_;
    return keep + plan_->ring_rows - held_rows_;
  }

  unsigned char* RingRow(int row) const {
    return band_.get() +
           static_cast<ptrdiff_t>(row % plan_->ring_rows) * stride_;
  }

  bool BlendRow(int row) {
    const BlendPlan::Row& plan = plan_->rows[row];
    const bilinear::Sampling& sampling = plan_->samplings[plan.sampling];
    if (!columns_ || !(columns_->sampling() == sampling)) {
      columns_.emplace(sampling, width_, grouped_width_);
      ++columns_made_;
    }
    unsigned char* out = ResultRow(row);
    if (out == nullptr) return false;
    if (enlarging_) {
      const uint16_t* top = AcrossOf(plan.top, plan.bottom);
      const uint16_t* bottom = AcrossOf(plan.bottom, plan.top);
      bilinear::DownRow(top, bottom, plan.top_weight, plan.bottom_weight,
                        width_, reinterpret_cast<uint32_t*>(out));
      return true;
    }
    bilinear::BlendRow(RingRow(plan.top), RingRow(plan.bottom), plan.top_weight,
                       plan.bottom_weight, *columns_,
                       reinterpret_cast<uint32_t*>(out));
    return true;
  }

  // The sums across grouped row `row` for the columns in use, blended now
  // unless kept; what is kept for row `also`, needed beside it, stays.
  const uint16_t* AcrossOf(int row, int also) {
    for (const Across& across : across_) {
      if (across.row == row && across.columns == columns_made_) {
        return across.sums.data();
      }
    }
    Across& slot = across_[0].row == also && across_[0].columns == columns_made_
                       ? across_[1]
                       : across_[0];
    bilinear::AcrossRow(RingRow(row), *columns_, slot.sums.data());
    slot.row = row;
    slot.columns = columns_made_;
    return slot.sums.data();
  }

  // Paints result rows [first, end) from the rows held in the band. The
  // surface over the band shows only the rows held, so that at the bottom of
  // the picture cairo pads from the last real row.
  Status PaintRows(int first, int end) {
    MOZARU_TRY_ASSIGN(const Surface rows,
                      CreateImageSurface(band_.get(), CAIRO_FORMAT_RGB24,
                                         grouped_width_, held_rows_, stride_));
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
    return {};
  }

  const int width_;
  const int height_;
  const StretchPainter painter_;
  Surface recycled_;
  PictureRows* const out_;
  PictureRows::Room room_;  // in out_, from the row out_ was last asked for
  int decoded_height_ = 0;
  int decoded_rows_ = 0;
  bool copy_ = false;   // decoded at the result's size, straight into it
  bool direct_ = true;  // no grouping: rows decode straight into the band
  int grouped_width_ = 0;
  int grouped_height_ = 0;
  PixelGroups groups_;
  double scale_x_ = 1;  // band pixels per result pixel
  double scale_y_ = 1;
  BandSchedule schedule_;
  int stride_ = 0;
  // The band, or for the direct stretch the ring of plan_->ring_rows rows.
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
  std::optional<BlendPlan> plan_;
  std::optional<bilinear::ColumnSampling> columns_;
  int columns_made_ = 0;  // how many times columns_ was set
  // The enlarging stretch's sums across the two source rows last used.
  bool enlarging_ = false;
  struct Across {
    int row = -1;
    int columns = 0;  // columns_made_ when blended
    std::vector<uint16_t> sums;
  };
  Across across_[2];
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
