#include "platform/jpeg_stretch.h"

#include <gtest/gtest.h>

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
#include "tests/support/jpeg_writer.h"

namespace mozaru::platform {
namespace {

using Bytes = std::vector<unsigned char>;

// Noise over a gradient: every sample position and weight shows in the
// result, so a stretch that reads a row or a column off, or weighs it
// differently, changes many pixels.
Bytes Noise(int width, int height, const test::EncodeOptions& options = {}) {
  std::mt19937 random(width * 7919 + height);
  return test::EncodeJpeg(
      width, height, options, [&](int x, int y, unsigned char* p) {
        const int components = options.input_space == JCS_GRAYSCALE ? 1
                               : options.input_space == JCS_CMYK    ? 4
                                                                    : 3;
        for (int c = 0; c < components; ++c) {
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

// The direct stretch writes what cairo painted band by band, byte for byte,
// the unused fourth byte included.
TEST(JpegStretchTest, DirectStretchMatchesCairoBandsExactly) {
  if (!bilinear::HaveBlends()) {
    GTEST_SKIP() << "this processor has no AVX2; the stretch goes through "
                    "cairo";
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c));
    const Bytes jpeg = Noise(c.source_width, c.source_height, c.options);
    const Source source{.data = jpeg.data(), .size = jpeg.size()};
    StretchPainter used = StretchPainter::kCairo;
    const Result<JpegPicture> direct =
        StretchFrom(source, "direct", c.width, c.height, kDefaultPixelBudget,
                    StretchPainter::kFastest, &used);
    StretchPainter cairo_used = StretchPainter::kFastest;
    const Result<JpegPicture> cairo =
        StretchFrom(source, "cairo", c.width, c.height, kDefaultPixelBudget,
                    StretchPainter::kCairo, &cairo_used);
    ASSERT_TRUE(direct) << direct.message();
    ASSERT_TRUE(cairo) << cairo.message();
    EXPECT_EQ(cairo_used, StretchPainter::kCairo);
    EXPECT_EQ(used == StretchPainter::kFastest, c.direct);
    ASSERT_EQ(cairo_image_surface_get_stride(direct->surface.get()),
              cairo_image_surface_get_stride(cairo->surface.get()));
    ExpectSamePixels(cairo_image_surface_get_data(direct->surface.get()),
                     cairo_image_surface_get_data(cairo->surface.get()),
                     cairo_image_surface_get_stride(direct->surface.get()),
                     c.width, c.height);
  }
}

// The picture read on a thread of its own and handed over in bands of a
// few rows, through both painters, is the one read whole; a stop while the
// reader waits for a band to be handed back ends the reading at once.
TEST(JpegStretchTest, StreamedBandsAreTheWholePicture) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c));
    const Bytes jpeg = Noise(c.source_width, c.source_height, c.options);
    const Source source{.data = jpeg.data(), .size = jpeg.size()};
    const Result<JpegPicture> whole =
        StretchFrom(source, "whole", c.width, c.height, kDefaultPixelBudget);
    ASSERT_TRUE(whole) << whole.message();
    const int stride = cairo_image_surface_get_stride(whole->surface.get());
    for (const StretchPainter painter :
         {StretchPainter::kFastest, StretchPainter::kCairo}) {
      std::stop_source stop;
      std::vector<unsigned char> picture(static_cast<size_t>(stride) *
                                         c.height);
      BandStream stream(c.width, c.height, 7, stop.get_token(), {});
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
  BandStream stream(320, 240, 7, stop.get_token(), {});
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
