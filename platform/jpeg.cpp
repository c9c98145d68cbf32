#include "platform/jpeg.h"

#include <cairo.h>
#include <cairomm/context.h>
#include <cairomm/pattern.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

// jpeglib.h uses FILE and size_t without declaring them, so it comes after
// <cstdio>; jerror.h depends on the configuration jpeglib.h reads.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/files.h"

namespace mozaru::platform {
namespace {

// Photos are a few megabytes; anything this big is not one.
constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

// cairo refuses image surfaces wider or taller than this.
constexpr int64_t kMaxSurfaceSide = 32767;

// cairo's RGB24 pixel is the native-endian 32-bit word 0x00RRGGBB, which
// libjpeg-turbo can write directly.
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);
constexpr J_COLOR_SPACE kCairoRgb24 =
    std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Row pointers offered to each jpeg_read_scanlines call. It fills at most one
// row group, a row or two, so more would only cost stack.
constexpr int kRowsPerRead = 16;

// Rows a stretch band takes in at a time, besides the rows it keeps from the
// band before. Small enough to stay in cache, large enough that the cost of
// each cairo paint disappears.
constexpr int kBandRows = 128;

// How many rows beyond a result row's own share of the source cairo's
// bilinear filter may read: one for the neighbour when enlarging, and one for
// the rounding of its fixed-point sample positions.
constexpr int kFilterReach = 2;

// libjpeg reports fatal errors and warnings through this. Fatal errors jump
// back to the setjmp in RunDecoder instead of calling exit(); nothing is ever
// printed.
struct ErrorTrap {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is one to us
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The libjpeg state lives with the caller rather than as locals of the
// function that calls setjmp, so its values are well defined after a longjmp.
struct Decoder {
  jpeg_decompress_struct info;
  ErrorTrap trap;
};

[[noreturn]] void EscapeFromLibjpeg(j_common_ptr info) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
  info->err->format_message(info, trap->message);
  std::longjmp(trap->jump, 1);
}

// Warnings that mean part of the picture could not be decoded: libjpeg would
// paint it grey or garbled and carry on. Showing such a picture across the
// whole screen is worse than falling back to another, so these refuse the
// file. Other warnings (stray bytes between segments, an odd JFIF version, a
// broken ICC profile, which is ignored anyway) leave the pixels intact.
bool LosesPictureData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      return true;
    default:
      return false;
  }
}

void EmitMessage(j_common_ptr info, int level) {
  if (level < 0 && LosesPictureData(info->err->msg_code)) {
    EscapeFromLibjpeg(info);
  }
}

void DiscardMessage(j_common_ptr) {}

// A length at an M/8 scale, rounded up as libjpeg does.
int64_t Scaled(int64_t length, int eighths) {
  return (length * eighths + 7) / 8;
}

// The smallest M whose M/8 scale still covers the target in both directions.
int ChooseEighths(int64_t width, int64_t height, int target_width,
                  int target_height) {
  for (int eighths = 1; eighths < 8; ++eighths) {
    if (Scaled(width, eighths) >= target_width &&
        Scaled(height, eighths) >= target_height) {
      return eighths;
    }
  }
  return 8;
}

int64_t TimesFourSaturated(int64_t value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  return value > kMax / 4 ? kMax : value * 4;
}

uint32_t InkToChannel(uint32_t colour_left, uint32_t black_left) {
  return (colour_left * black_left + 127) / 255;
}

// libjpeg-turbo cannot turn CMYK into RGB, so CMYK rows are decoded as four
// bytes a pixel into the rows themselves and converted in place. Photoshop,
// which writes the Adobe marker, stores CMYK inverted (255 = no ink).
void CmykToRgb24(unsigned char* row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    unsigned char* pixel = row + 4 * static_cast<size_t>(x);
    uint32_t left[4];
    for (int i = 0; i < 4; ++i) {
      left[i] = inverted ? pixel[i] : 255u - pixel[i];
    }
    const uint32_t rgb = InkToChannel(left[0], left[3]) << 16 |
                         InkToChannel(left[1], left[3]) << 8 |
                         InkToChannel(left[2], left[3]);
    std::memcpy(pixel, &rgb, sizeof rgb);
  }
}

constexpr size_t kHugePage = size_t{2} << 20;

struct FreeDeleter {
  void operator()(unsigned char* data) const { std::free(data); }
};
using PixelBuffer = std::unique_ptr<unsigned char[], FreeDeleter>;

// Uninitialised memory for pixels, advised for transparent huge pages when
// it is large. The first write to each 4 KB page of fresh memory is a page
// fault, and painting a new 3840x2160 surface the first time took 150 to
// 200 ms here against under 10 ms in 2 MB pages.
PixelBuffer AllocatePixels(size_t bytes) {
  void* data = nullptr;
  if (bytes < kHugePage) {
    data = std::malloc(bytes);
  } else {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    data = std::aligned_alloc(kHugePage, rounded);
    // Only advice: without transparent huge pages it changes nothing.
    if (data != nullptr) ::madvise(data, rounded, MADV_HUGEPAGE);
  }
  if (data == nullptr) throw std::bad_alloc();
  return PixelBuffer(static_cast<unsigned char*>(data));
}

void FreePixels(void* data) { std::free(data); }

// An RGB24 surface over AllocatePixels memory, which it frees when it goes.
// Every caller writes every pixel, so nothing is cleared.
Cairo::RefPtr<Cairo::ImageSurface> CreateSurface(int width, int height) {
  const int stride =
      Cairo::ImageSurface::format_stride_for_width(Cairo::FORMAT_RGB24, width);
  if (stride <= 0 || height <= 0) throw std::bad_alloc();
  PixelBuffer data = AllocatePixels(static_cast<size_t>(stride) * height);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      data.get(), CAIRO_FORMAT_RGB24, width, height, stride);
  static const cairo_user_data_key_t kDataKey{};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kDataKey, data.get(), FreePixels) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::bad_alloc();
  }
  data.release();
  return Cairo::RefPtr<Cairo::ImageSurface>(
      new Cairo::ImageSurface(surface, /*has_reference=*/true));
}

// Where decoded rows go. Its methods run between libjpeg calls, never inside
// one, so they may use C++ freely; they must not throw, because an exception
// would skip jpeg_destroy_decompress.
class RowSink {
 public:
  struct Band {
    unsigned char* first_row = nullptr;
    ptrdiff_t stride = 0;
    int rows = 0;
  };

  // The decoded size is known and within budget. False refuses the picture.
  virtual bool Start(int width, int height) noexcept = 0;
  // Room for the next rows, at least one.
  virtual Band NextBand() noexcept = 0;
  // The first `rows` rows of the last band are filled.
  virtual bool FinishBand(int rows) noexcept = 0;
  const std::string& error() const { return error_; }

 protected:
  ~RowSink() = default;

  // Runs `step`, turning an exception (cairomm throws when cairo fails) into
  // a refusal.
  template <typename Step>
  bool Guard(Step&& step) noexcept {
    try {
      step();
      return true;
    } catch (const std::exception& e) {
      SetError(e.what());
    } catch (...) {
      SetError("unknown failure");
    }
    return false;
  }

  void SetError(const char* text) noexcept {
    try {
      error_ = text;
    } catch (...) {
      // Out of memory for the message itself: the empty text is replaced by
      // a generic one when the result is made.
    }
  }

 private:
  std::string error_;
};

// What RunDecoder found out. Plain data, so that it can be written on the
// far side of setjmp.
struct Outcome {
  bool decoded = false;
  bool sink_failed = false;
  int source_width = 0;
  int source_height = 0;
  char message[JMSG_LENGTH_MAX + 160] = {};
};

struct Source {
  FILE* file = nullptr;  // read from here when set, else from data
  const unsigned char* data = nullptr;
  size_t size = 0;
};

struct Request {
  int target_width = 0;
  int target_height = 0;
  int64_t pixel_budget = 0;
  // Round the scale up to 1/8, 2/8, 4/8 or 8/8 when the budget allows.
  // libjpeg-turbo has SIMD code for those scales only; at 3/8 and 5/8 to 7/8
  // it runs plain C, and enlarges 4:2:0 chroma with a 6x6 to 14x14 IDCT, so
  // that decoding a 6000x4000 photo at 6/8 took 138 ms here against 94 ms at
  // 8/8, and 76 ms at 3/8 against 70 ms at 4/8, stretching included. The
  // stretch then shrinks by less than two, which its bilinear filter handles.
  bool simd_scales = false;
};

// Reads the header, checks the decoded size, and streams the rows into the
// sink. Any libjpeg call may longjmp out of here, so nothing in this function
// may have a destructor.
void DecodeRows(Decoder& decoder, const Source& source, const Request& request,
                RowSink& sink, Outcome& outcome) {
  jpeg_decompress_struct& info = decoder.info;
  if (source.file != nullptr) {
    jpeg_stdio_src(&info, source.file);
  } else {
    jpeg_mem_src(&info, source.data, source.size);
  }
  jpeg_read_header(&info, TRUE);
  outcome.source_width = static_cast<int>(info.image_width);
  outcome.source_height = static_cast<int>(info.image_height);

  int eighths = ChooseEighths(info.image_width, info.image_height,
                              request.target_width, request.target_height);
  if (const int faster =
          static_cast<int>(std::bit_ceil(static_cast<unsigned>(eighths)));
      request.simd_scales && faster != eighths &&
      Scaled(info.image_width, faster) * Scaled(info.image_height, faster) <=
          request.pixel_budget) {
    eighths = faster;
  }
  info.scale_num = eighths;
  info.scale_denom = 8;
  const bool cmyk =
      info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : kCairoRgb24;
  // The fast integer IDCT measured no faster here, and it is less exact.
  info.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&info);

  const int64_t width = info.output_width;
  const int64_t height = info.output_height;
  if (width <= 0 || height <= 0) {
    std::snprintf(outcome.message, sizeof outcome.message,
                  "the picture has no pixels");
    return;
  }
  if (width * height > request.pixel_budget) {
    std::snprintf(outcome.message, sizeof outcome.message,
                  "%dx%d decodes at %d/8 to %lldx%lld pixels, over the budget "
                  "of %lld",
                  outcome.source_width, outcome.source_height, eighths,
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(request.pixel_budget));
    return;
  }
  if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    std::snprintf(outcome.message, sizeof outcome.message,
                  "%lldx%lld pixels is too wide or tall for a picture (at most "
                  "%lld a side)",
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(kMaxSurfaceSide));
    return;
  }

  // Progressive and other multi-scan files keep every DCT coefficient of the
  // full-size picture until the last scan arrives, whatever the output scale:
  // 128 bytes per 8x8 block of each component. A forged header can ask for
  // gigabytes here, which libjpeg would allocate and zero.
  const int64_t store_limit = TimesFourSaturated(request.pixel_budget);
  if (jpeg_has_multiple_scans(&info)) {
    int64_t store = 0;
    for (int c = 0; c < info.num_components; ++c) {
      store += static_cast<int64_t>(info.comp_info[c].width_in_blocks) *
               info.comp_info[c].height_in_blocks *
               static_cast<int64_t>(sizeof(JBLOCK));
    }
    if (store > store_limit) {
      std::snprintf(outcome.message, sizeof outcome.message,
                    "this multi-scan %dx%d picture needs %lld MB of decoder "
                    "memory, over the %lld MB the budget allows",
                    outcome.source_width, outcome.source_height,
                    static_cast<long long>(store >> 20),
                    static_cast<long long>(store_limit >> 20));
      return;
    }
  }
  // Should the estimate above ever fall short, libjpeg fails cleanly instead.
  // The headroom covers its small buffers, which count against the limit.
  constexpr int64_t kHeadroom = int64_t{16} << 20;
  constexpr int64_t kLongMax = std::numeric_limits<long>::max();
  info.mem->max_memory_to_use = static_cast<long>(
      std::min(store_limit, kLongMax - kHeadroom) + kHeadroom);

  if (!sink.Start(static_cast<int>(width), static_cast<int>(height))) {
    outcome.sink_failed = true;
    return;
  }
  jpeg_start_decompress(&info);
  const bool inverted_cmyk = info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    const RowSink::Band band = sink.NextBand();
    int filled = 0;
    while (filled < band.rows && info.output_scanline < info.output_height) {
      JSAMPROW rows[kRowsPerRead];
      const int wanted = std::min(band.rows - filled, kRowsPerRead);
      for (int i = 0; i < wanted; ++i) {
        rows[i] = band.first_row + (filled + i) * band.stride;
      }
      const int got =
          static_cast<int>(jpeg_read_scanlines(&info, rows, wanted));
      if (got == 0) {
        // Only a suspending data source returns nothing, and ours never
        // suspend; stop rather than spin.
        std::snprintf(outcome.message, sizeof outcome.message,
                      "the decoder stopped giving rows");
        return;
      }
      if (cmyk) {
        for (int i = 0; i < got; ++i) {
          CmykToRgb24(rows[i], info.output_width, inverted_cmyk);
        }
      }
      filled += got;
    }
    if (!sink.FinishBand(filled)) {
      outcome.sink_failed = true;
      return;
    }
  }
  jpeg_finish_decompress(&info);
  outcome.decoded = true;
}

// The only function that calls setjmp. It holds no objects with destructors
// and leaves the libjpeg state to `decoder`, which outlives it.
void RunDecoder(Decoder& decoder, const Source& source, const Request& request,
                RowSink& sink, Outcome& outcome) {
  decoder.info.err = jpeg_std_error(&decoder.trap.manager);
  decoder.trap.manager.error_exit = EscapeFromLibjpeg;
  decoder.trap.manager.emit_message = EmitMessage;
  decoder.trap.manager.output_message = DiscardMessage;
  if (setjmp(decoder.trap.jump) != 0) {
    std::snprintf(outcome.message, sizeof outcome.message, "%s",
                  decoder.trap.message);
    jpeg_destroy_decompress(&decoder.info);
    return;
  }
  jpeg_create_decompress(&decoder.info);
  DecodeRows(decoder, source, request, sink, outcome);
  jpeg_destroy_decompress(&decoder.info);
}

JpegResult Failure(std::string error) {
  JpegResult result;
  result.error = std::move(error);
  return result;
}

// Decodes `source` into `sink`; the caller takes the picture from the sink
// when the result carries no error.
JpegResult Decode(const Source& source, const std::string& origin,
                  const Request& request, RowSink& sink) {
  // Zeroed, so that jpeg_destroy_decompress is safe even when
  // jpeg_create_decompress fails half way.
  auto decoder = std::make_unique<Decoder>();
  Outcome outcome;
  RunDecoder(*decoder, source, request, sink, outcome);
  JpegResult result;
  result.source_width = outcome.source_width;
  result.source_height = outcome.source_height;
  if (!outcome.decoded) {
    std::string why = outcome.sink_failed ? sink.error() : outcome.message;
    result.error = origin + ": " + (why.empty() ? "cannot decode" : why);
  }
  return result;
}

// Decodes into one surface of the decoded size.
class PictureSink final : public RowSink {
 public:
  bool Start(int width, int height) noexcept override {
    return Guard([&] {
      picture_ = CreateSurface(width, height);
      data_ = picture_->get_data();
      stride_ = picture_->get_stride();
      height_ = height;
    });
  }

  Band NextBand() noexcept override {
    return {data_ + next_row_ * stride_, stride_, height_ - next_row_};
  }

  bool FinishBand(int rows) noexcept override {
    next_row_ += rows;
    return true;
  }

  Cairo::RefPtr<Cairo::ImageSurface> TakePicture() {
    picture_->mark_dirty();
    return std::move(picture_);
  }

 private:
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  unsigned char* data_ = nullptr;
  ptrdiff_t stride_ = 0;
  int height_ = 0;
  int next_row_ = 0;
};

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

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens `path` for decoding, refusing what cannot be a photo.
FilePtr OpenPhoto(const std::string& path, std::string& error) {
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) {
    error = opened.error().code == EINVAL || opened.error().code == EISDIR
                ? path + ": not a regular file"
                : path + ": cannot open: " + opened.message();
    return nullptr;
  }
  if (opened->size == 0) {
    error = path + ": the file is empty";
  } else if (opened->size > kMaxFileBytes) {
    error = path + ": the file is larger than " +
            std::to_string(kMaxFileBytes >> 20) + " MB";
  } else if (FILE* file = ::fdopen(opened->fd.get(), "rb"); file == nullptr) {
    error = path + ": cannot read: " +
            std::error_code(errno, std::generic_category()).message();
  } else {
    // The stream owns the descriptor from here on.
    opened->fd.Release();
    return FilePtr(file);
  }
  return nullptr;
}

std::string CheckSize(int width, int height, int64_t most) {
  if (width <= 0 || height <= 0 || width > most || height > most) {
    return "the size " + std::to_string(width) + "x" + std::to_string(height) +
           " is not usable";
  }
  return {};
}

constexpr const char* kMemoryOrigin = "JPEG data in memory";

// The public functions' common frame: whatever goes wrong, including memory
// running out, comes back as a result.
template <typename Body>
JpegResult Shielded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      return Failure(std::string("cannot load the picture: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  // Short enough to be stored without allocating, should memory be out.
  JpegResult result;
  result.error = "out of memory";
  return result;
}

JpegResult DecodeFrom(const Source& source, const std::string& origin,
                      int target_width, int target_height,
                      int64_t pixel_budget) {
  if (std::string bad = CheckSize(target_width, target_height,
                                  std::numeric_limits<int>::max());
      !bad.empty()) {
    return Failure(origin + ": " + bad);
  }
  PictureSink sink;
  JpegResult result =
      Decode(source, origin, {target_width, target_height, pixel_budget}, sink);
  if (result.error.empty()) result.surface = sink.TakePicture();
  return result;
}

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

std::string CheckMemory(const unsigned char* data, size_t size) {
  if (data == nullptr || size == 0) return "no JPEG data";
  return {};
}

}  // namespace

JpegResult DecodeJpeg(const std::string& path, int target_width,
                      int target_height, int64_t pixel_budget) {
  return Shielded([&] {
    std::string error;
    FilePtr file = OpenPhoto(path, error);
    if (!file) return Failure(std::move(error));
    return DecodeFrom({.file = file.get()}, path, target_width, target_height,
                      pixel_budget);
  });
}

JpegResult DecodeJpegMemory(const unsigned char* data, size_t size,
                            int target_width, int target_height,
                            int64_t pixel_budget) {
  return Shielded([&] {
    if (std::string bad = CheckMemory(data, size); !bad.empty()) {
      return Failure(std::string(kMemoryOrigin) + ": " + bad);
    }
    return DecodeFrom({.data = data, .size = size}, kMemoryOrigin, target_width,
                      target_height, pixel_budget);
  });
}

JpegResult LoadStretchedJpeg(const std::string& path, int width, int height,
                             int64_t pixel_budget) {
  return Shielded([&] {
    std::string error;
    FilePtr file = OpenPhoto(path, error);
    if (!file) return Failure(std::move(error));
    return StretchFrom({.file = file.get()}, path, width, height, pixel_budget);
  });
}

JpegResult LoadStretchedJpegMemory(const unsigned char* data, size_t size,
                                   int width, int height,
                                   int64_t pixel_budget) {
  return Shielded([&] {
    if (std::string bad = CheckMemory(data, size); !bad.empty()) {
      return Failure(std::string(kMemoryOrigin) + ": " + bad);
    }
    return StretchFrom({.data = data, .size = size}, kMemoryOrigin, width,
                       height, pixel_budget);
  });
}

}  // namespace mozaru::platform
