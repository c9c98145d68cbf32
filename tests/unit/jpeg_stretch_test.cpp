#include "platform/jpeg_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/band_stream.h"
#include "platform/jpeg_bilinear.h"
#include "platform/jpeg_decode.h"
#include "tests/support/jpeg_writer.h"

namespace mozaru::platform {
namespace {

using Bytes = std::vector<unsigned char>;

// Noise over a gradient: every sample position and weight shows in the
// result, so a stretch that reads a row or a column off, or weighs it
// differently, changes many pixels.
Bytes Noise(int width, int height, const test::EncodeOptions& options = {}) {
  // Seeded from the size alone, so a row gets the same picture on every run and a difference can
  // be reproduced.
  std::mt19937 random(width * 7919 + height);
  return test::EncodeJpeg(
      width, height, options, [&](int x, int y, unsigned char* p) {
        const int components = options.input_space == JCS_GRAYSCALE ? 1
                               : options.input_space == JCS_CMYK    ? 4
                                                                    : 3;
        for (int c = 0; c < components; ++c) {
          // The cast keeps the low eight bits, so the gradient wraps round in large pictures. At x
          // 40, y 20, component 1 it is (120 + 100 + 70) / 4 = 72, and the noise adds 0 to 95.
          p[c] = static_cast<unsigned char>((x * 3 + y * 5 + c * 70) / 4 +
                                            random() % 96);
        }
      });
}

struct Case {
  const char* what;
  int source_width, source_height;  // the JPEG
  int width, height;                // the result
  test::EncodeOptions options = {};
  // Whether the direct stretch applies; cairo picks nearest-neighbour
  // sampling when the scale's determinant is within 1/256 of 1.
  bool direct = true;
};

const Case kCases[] = {
    {"shrink below two", 640, 427, 400, 300},
    {"camera photo to a screen", 1500, 1000, 960, 540},
    {"tall bands, many paints", 300, 2400, 200, 1300},
    {"enlarge", 100, 80, 333, 250},
    {"enlarge one way, shrink the other", 120, 500, 400, 300},
    {"whole width, rows shrink", 300, 420, 300, 250},
    {"rows whole, width shrinks", 420, 300, 250, 300},
    {"odd sizes", 97, 61, 53, 59},
    {"group rows and columns", 1000, 700, 130, 90},
    {"group with short groups", 1001, 703, 121, 77},
    {"groups one way, enlarge the other", 1600, 50, 150, 200},
    {"one column", 200, 150, 1, 150},
    {"one row", 200, 150, 150, 1},
    {"a single pixel", 40, 30, 1, 1},
    {"grey file", 333, 222, 200, 150, {.input_space = JCS_GRAYSCALE}},
    {"CMYK file", 333, 222, 200, 150, {.input_space = JCS_CMYK}},
    {"progressive file", 333, 222, 200, 150, {.progressive = true}},
    {"unity determinant: nearest", 240, 100, 200, 120, {}, false},
    {"the screen's size: copied", 320, 200, 320, 200},
    {"twice the screen's size: copied at 4/8", 640, 400, 320, 200},
    {"the screen's size, CMYK", 96, 64, 96, 64, {.input_space = JCS_CMYK}},
    {"the screen's size, grey", 96, 64, 96, 64, {.input_space = JCS_GRAYSCALE}},
};

std::string Describe(const Case& c) {
  return std::string(c.what) + ": " + std::to_string(c.source_width) + "x" +
         std::to_string(c.source_height) + " to " + std::to_string(c.width) +
         "x" + std::to_string(c.height);
}

// The decoded picture as the stretch receives it, kept whole, so that the
// stretch can be held to a reference computed from the same pixels: the
// DCT scaling is the decoder's business, not the stretch's.
class WholeSink final : public RowSink {
 public:
  bool Start(int width, int height) noexcept override {
    width_ = width;
    height_ = height;
    pixels_.assign(size_t{4} * width * height, 0);
    return true;
  }
  Band NextBand() noexcept override {
    return {pixels_.data() + size_t{4} * width_ * rows_, ptrdiff_t{4} * width_,
            height_ - rows_};
  }
  bool FinishBand(int rows) noexcept override {
    rows_ += rows;
    return true;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  // Channel `c` (0 to 2) of pixel (x, y).
  int At(int x, int y, int c) const {
    return pixels_[(size_t{4} * (static_cast<size_t>(y) * width_ + x)) + c];
  }

 private:
  int width_ = 0;
  int height_ = 0;
  int rows_ = 0;
  std::vector<unsigned char> pixels_;
};

WholeSink Decoded(const Source& source, int width, int height) {
  WholeSink sink;
  const Result<JpegPicture> decoded =
      Decode(source, "decoded",
             {.target_width = width,
              .target_height = height,
              .pixel_budget = kDefaultPixelBudget,
              .simd_scales = true},
             sink);
  EXPECT_TRUE(decoded) << decoded.message();
  return sink;
}

// The stretch as plain arithmetic, in floating point: where the decoded
// picture is 2^k or more times the result in a direction, blocks of 2^k
// pixels (shorter at the far edge) are averaged first; the averages are then
// sampled bilinearly at each result pixel's centre, edges repeated.
class Reference {
 public:
  Reference(const WholeSink& decoded, int width, int height)
      : decoded_(decoded),
        group_x_(GroupSize(decoded.width(), width)),
        group_y_(GroupSize(decoded.height(), height)),
        grouped_width_((decoded.width() + group_x_ - 1) / group_x_),
        grouped_height_((decoded.height() + group_y_ - 1) / group_y_),
        scale_x_(static_cast<double>(grouped_width_) / width),
        scale_y_(static_cast<double>(grouped_height_) / height) {}

  double At(int x, int y, int c) const {
    const double u = (x + 0.5) * scale_x_ - 0.5;
    const double v = (y + 0.5) * scale_y_ - 0.5;
    const int left = static_cast<int>(std::floor(u));
    const int top = static_cast<int>(std::floor(v));
    const double fx = u - left;
    const double fy = v - top;
    return (1 - fy) * ((1 - fx) * Grouped(left, top, c) +
                       fx * Grouped(left + 1, top, c)) +
           fy * ((1 - fx) * Grouped(left, top + 1, c) +
                 fx * Grouped(left + 1, top + 1, c));
  }

 private:
  static int GroupSize(int decoded, int result) {
    int size = 1;
    while (size < 4096 && decoded / result >= 2 * size) size *= 2;
    return size;
  }

  double Grouped(int gx, int gy, int c) const {
    gx = std::clamp(gx, 0, grouped_width_ - 1);
    gy = std::clamp(gy, 0, grouped_height_ - 1);
    double sum = 0;
    int count = 0;
    for (int y = gy * group_y_;
         y < std::min(decoded_.height(), (gy + 1) * group_y_); ++y) {
      for (int x = gx * group_x_;
           x < std::min(decoded_.width(), (gx + 1) * group_x_); ++x) {
        sum += decoded_.At(x, y, c);
        ++count;
      }
    }
    return sum / count;
  }

  const WholeSink& decoded_;
  const int group_x_;
  const int group_y_;
  const int grouped_width_;
  const int grouped_height_;
  const double scale_x_;
  const double scale_y_;
};

// How far a stretched channel may lie from the reference, of 255. The
// stretch works in fixed point: the averages are rounded to whole values,
// sample positions are in 1/65536 of a pixel and add up along a row, the
// weights have seven bits and the sums are truncated. On this noise that
// comes to 3.8 at the most and 0.6 on average; a row or a column read off
// by one, a sample a quarter of a pixel off or a wrong weight makes tens.
constexpr double kTolerance = 6;
constexpr double kMeanTolerance = 1;

void ExpectNearReference(const JpegPicture& picture, const Reference& want,
                         int width, int height) {
  const unsigned char* data =
      cairo_image_surface_get_data(picture.surface.get());
  const int stride = cairo_image_surface_get_stride(picture.surface.get());
  double worst = 0;
  double total = 0;
  int worst_x = 0, worst_y = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double off =
            std::abs(data[y * stride + 4 * x + c] - want.At(x, y, c));
        total += off;
        if (off > worst) {
          worst = off;
          worst_x = x;
          worst_y = y;
        }
      }
    }
  }
  EXPECT_LE(worst, kTolerance) << "at " << worst_x << "," << worst_y;
  EXPECT_LE(total / (3.0 * width * height), kMeanTolerance);
}

// Where the scale's determinant is within 1/256 of 1, the stretch samples
// the nearest pixel instead, through cairo: each result pixel is one of the
// four decoded pixels around its sample point, none a blend of them.
void ExpectNearestSamples(const JpegPicture& picture, const WholeSink& decoded,
                          int width, int height) {
  const unsigned char* data =
      cairo_image_surface_get_data(picture.surface.get());
  const int stride = cairo_image_surface_get_stride(picture.surface.get());
  const double scale_x = static_cast<double>(decoded.width()) / width;
  const double scale_y = static_cast<double>(decoded.height()) / height;
  int blended = 0;
  for (int y = 0; y < height; ++y) {
    const int top = static_cast<int>(std::floor((y + 0.5) * scale_y - 0.5));
    for (int x = 0; x < width; ++x) {
      const int left = static_cast<int>(std::floor((x + 0.5) * scale_x - 0.5));
      bool found = false;
      for (int dy = 0; dy < 2 && !found; ++dy) {
        for (int dx = 0; dx < 2 && !found; ++dx) {
          const int sx = std::clamp(left + dx, 0, decoded.width() - 1);
          const int sy = std::clamp(top + dy, 0, decoded.height() - 1);
          found = true;
          for (int c = 0; c < 3; ++c) {
            found &= data[y * stride + 4 * x + c] == decoded.At(sx, sy, c);
          }
        }
      }
      blended += !found;
    }
  }
  EXPECT_EQ(blended, 0);
}

// Both painters stretch each case to the reference's picture, and the
// direct one runs wherever the processor and the scale allow it.
TEST(JpegStretchTest, BothPaintersMatchAPlainBilinearStretch) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c));
    const Bytes jpeg = Noise(c.source_width, c.source_height, c.options);
    const Source source{.data = jpeg.data(), .size = jpeg.size()};
    const WholeSink decoded = Decoded(source, c.width, c.height);
    const Reference reference(decoded, c.width, c.height);
    for (const StretchPainter painter :
         {StretchPainter::kFastest, StretchPainter::kCairo}) {
      SCOPED_TRACE(painter == StretchPainter::kFastest ? "fastest" : "cairo");
      StretchPainter used = painter == StretchPainter::kFastest
                                ? StretchPainter::kCairo
                                : StretchPainter::kFastest;
      const Result<JpegPicture> stretched =
          StretchFrom(source, "stretched", c.width, c.height,
                      kDefaultPixelBudget, painter, &used);
      ASSERT_TRUE(stretched) << stretched.message();
      if (painter == StretchPainter::kCairo) {
        EXPECT_EQ(used, StretchPainter::kCairo);
      } else if (bilinear::HaveBlends()) {
        EXPECT_EQ(used == StretchPainter::kFastest, c.direct);
      }
      if (c.direct) {
        ExpectNearReference(*stretched, reference, c.width, c.height);
      } else {
        ExpectNearestSamples(*stretched, decoded, c.width, c.height);
      }
    }
  }
}

// The first pixel where two pictures of the same size differ, as a failure.
void ExpectSamePixels(const unsigned char* a, const unsigned char* b,
                      int stride, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const unsigned char* row_a = a + y * stride;
    const unsigned char* row_b = b + y * stride;
    if (std::memcmp(row_a, row_b, size_t{4} * width) == 0) continue;
    int x = 0;
    while (std::memcmp(row_a + 4 * x, row_b + 4 * x, 4) == 0) ++x;
    uint32_t got, want;
    std::memcpy(&got, row_a + 4 * x, 4);
    std::memcpy(&want, row_b + 4 * x, 4);
    ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex
                  << got << " against " << want;
    return;
  }
}

// The picture read on a thread of its own and handed over in bands of a
// few rows is, through either painter, the one that painter gives read
// whole; a stop while the reader waits for a band to be handed back ends
// the reading at once.
TEST(JpegStretchTest, StreamedBandsAreTheWholePicture) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c));
    const Bytes jpeg = Noise(c.source_width, c.source_height, c.options);
    const Source source{.data = jpeg.data(), .size = jpeg.size()};
    for (const StretchPainter painter :
         {StretchPainter::kFastest, StretchPainter::kCairo}) {
      const Result<JpegPicture> whole = StretchFrom(
          source, "whole", c.width, c.height, kDefaultPixelBudget, painter);
      ASSERT_TRUE(whole) << whole.message();
      const int stride = cairo_image_surface_get_stride(whole->surface.get());
      std::stop_source stop;
      std::vector<unsigned char> picture(static_cast<size_t>(stride) *
                                         c.height);
      const std::unique_ptr<BandStream> made =
          BandStream::Create(c.width, c.height, 7, stop.get_token(), {})
              .value();
      BandStream& stream = *made;
      Result<JpegPicture> streamed = Error{"not read"};
      std::thread reader([&] {
        streamed = StreamFrom(source, "streamed", c.width, c.height,
                              kDefaultPixelBudget, stream, painter);
      });
      for (int rows = 0; rows < c.height;) {
        const std::optional<BandStream::Band> band = stream.Take();
        if (!band) {
          std::this_thread::yield();
          continue;
        }
        EXPECT_EQ(band->top, rows);
        for (int y = 0; y < band->rows; ++y) {
          std::memcpy(picture.data() + (band->top + y) * stride,
                      band->data + y * band->stride, size_t{4} * c.width);
        }
        rows += band->rows;
        stream.Release();
      }
      reader.join();
      ASSERT_TRUE(streamed) << streamed.message();
      EXPECT_FALSE(streamed->surface);
      ExpectSamePixels(picture.data(),
                       cairo_image_surface_get_data(whole->surface.get()),
                       stride, c.width, c.height);
    }
  }
  const Bytes jpeg = Noise(640, 480);
  std::stop_source stop;
  const std::unique_ptr<BandStream> made =
      BandStream::Create(320, 240, 7, stop.get_token(), {}).value();
  BandStream& stream = *made;
  Result<JpegPicture> streamed = Error{"not read"};
  std::thread reader([&] {
    streamed = StreamFrom({.data = jpeg.data(), .size = jpeg.size()}, "stopped",
                          320, 240, kDefaultPixelBudget, stream);
  });
  while (!stream.Take()) std::this_thread::yield();
  stop.request_stop();
  reader.join();
  EXPECT_EQ(streamed.message(), "stopped: reading abandoned");
}

}  // namespace
}  // namespace mozaru::platform
