#include "platform/jpeg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/cairo_ref.h"
#include "platform/jpeg_decode.h"
#include "platform/pixels.h"
#include "tests/support/jpeg_writer.h"

// jpeglib.h uses FILE and size_t without declaring them, so it comes after
// <cstdio>.
#include <jpeglib.h>

namespace mozaru::platform {
namespace {

using Bytes = std::vector<unsigned char>;

struct Rgb {
  int r, g, b;
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

using test::EncodeOptions;

Bytes Encode(int width, int height, const EncodeOptions& options,
             const std::function<void(int, int, unsigned char*)>& fill) {
  return test::EncodeJpeg(width, height, options, fill);
}

Bytes SolidRgb(int width, int height, Rgb colour,
               const EncodeOptions& options = {}) {
  return Encode(width, height, options, [&](int, int, unsigned char* p) {
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
  });
}

// Red, green, blue and white quarters, clockwise from the top left: shows
// whether rows, columns and channels all end up where they belong.
Bytes Quarters(int width, int height, const EncodeOptions& options = {}) {
  return Encode(width, height, options, [&](int x, int y, unsigned char* p) {
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    const Rgb c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  });
}

// The offset of the first marker `code` in the header, or nothing.
std::optional<size_t> FindMarker(const Bytes& bytes, unsigned char code) {
  size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    if (bytes[at + 1] == code) return at;
    at += 2 + (bytes[at + 2] << 8 | bytes[at + 3]);
  }
  return std::nullopt;
}

Bytes WithFrameSize(Bytes bytes, int width, int height) {
  const size_t frame = FindMarker(bytes, 0xC0).value();
  bytes[frame + 5] = height >> 8;
  bytes[frame + 6] = height & 0xFF;
  bytes[frame + 7] = width >> 8;
  bytes[frame + 8] = width & 0xFF;
  return bytes;
}

Rgb PixelAt(const Surface& surface, int x, int y) {
  cairo_surface_flush(surface.get());
  const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                             y * cairo_image_surface_get_stride(surface.get());
  uint32_t pixel;
  std::memcpy(&pixel, row + 4 * x, sizeof pixel);
  return {static_cast<int>(pixel >> 16 & 0xFF),
          static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel & 0xFF)};
}

testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance) {
  if (std::abs(actual.r - expected.r) <= tolerance &&
      std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "got " << actual.r << "," << actual.g << "," << actual.b
         << ", want " << expected.r << "," << expected.g << "," << expected.b;
}

// A failure, as the loaders promise it: no picture, and a reason.
testing::AssertionResult Refused(const Result<JpegPicture>& result) {
  if (!result && !result.message().empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << (result ? "got a picture" : "got no reason");
}

Result<JpegPicture> Decode(const Bytes& bytes, int target_width,
                           int target_height,
                           int64_t pixel_budget = kDefaultPixelBudget) {
  return DecodeJpegMemory(bytes.data(), bytes.size(), target_width,
                          target_height, pixel_budget);
}

// Checks the centre of each quarter of a Quarters picture.
void ExpectQuarters(const Surface& surface) {
  const int w = cairo_image_surface_get_width(surface.get());
  const int h = cairo_image_surface_get_height(surface.get());
  EXPECT_TRUE(Near(PixelAt(surface, w / 4, h / 4), kRed, 8));
  EXPECT_TRUE(Near(PixelAt(surface, 3 * w / 4, h / 4), kGreen, 8));
  EXPECT_TRUE(Near(PixelAt(surface, w / 4, 3 * h / 4), kBlue, 8));
  EXPECT_TRUE(Near(PixelAt(surface, 3 * w / 4, 3 * h / 4), kWhite, 8));
}

class JpegTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = testing::TempDir() + "jpeg_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = new std::string(pattern);
  }

  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }

  static std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = *dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

  static std::string Path(const std::string& name) {
    return *dir_ + "/" + name;
  }

  static std::string* dir_;
};

std::string* JpegTest::dir_ = nullptr;

TEST_F(JpegTest, DecodesAtSmallestScaleCoveringTarget) {
  const Bytes big = SolidRgb(160, 120, kRed);
  const Bytes odd = SolidRgb(101, 99, kRed);
  struct Case {
    const Bytes* jpeg;
    int target_width, target_height;
    int width, height;
  };
  const Case cases[] = {
      {&big, 40, 30, 40, 30},      // 2/8 exactly
      {&big, 41, 30, 60, 45},      // one pixel more needs 3/8
      {&big, 40, 31, 60, 45},      // in either direction
      {&big, 20, 15, 20, 15},      // 1/8
      {&big, 1, 1, 20, 15},        // never below 1/8
      {&big, 140, 10, 140, 105},   // the wider demand decides: 7/8
      {&big, 160, 120, 160, 120},  // full size
      {&big, 161, 120, 160, 120},  // a smaller picture decodes whole
      {&big, 4000, 3000, 160, 120},
      {&odd, 13, 13, 13, 13},  // 101 and 99 eighths round up
      {&odd, 14, 13, 26, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.jpeg == &big ? "160x120" : "101x99") + " to " +
                 std::to_string(c.target_width) + "x" +
                 std::to_string(c.target_height));
    const Result<JpegPicture> result =
        Decode(*c.jpeg, c.target_width, c.target_height);
    ASSERT_TRUE(result) << result.message();
    EXPECT_EQ(cairo_image_surface_get_width(result->surface.get()), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(result->surface.get()), c.height);
    EXPECT_EQ(cairo_image_surface_get_format(result->surface.get()),
              CAIRO_FORMAT_RGB24);
    EXPECT_EQ(result->source_width, c.jpeg == &big ? 160 : 101);
    EXPECT_EQ(result->source_height, c.jpeg == &big ? 120 : 99);
  }
}

TEST_F(JpegTest, BudgetCountsDecodedPixelsNotSourcePixels) {
  const Bytes jpeg = SolidRgb(160, 120, kRed);
  const std::string path = Write("budget.jpg", jpeg);
  // 40x30 decodes at 2/8 and 120x90 at 6/8. The stretching loader would
  // rather decode 120x90 at 8/8, but falls back to 6/8 when the budget is
  // too small for that.
  struct Case {
    int width, height;
    int64_t decoded_pixels;
  };
  for (const Case c : {Case{40, 30, 40 * 30}, Case{120, 90, 120 * 90}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Result<JpegPicture> decoded =
        Decode(jpeg, c.width, c.height, c.decoded_pixels);
    const Result<JpegPicture> stretched =
        LoadStretchedJpeg(path, c.width, c.height, c.decoded_pixels);
    EXPECT_TRUE(decoded) << decoded.message();
    EXPECT_TRUE(stretched) << stretched.message();
    for (const Result<JpegPicture>& refused :
         {Decode(jpeg, c.width, c.height, c.decoded_pixels - 1),
          LoadStretchedJpeg(path, c.width, c.height, c.decoded_pixels - 1)}) {
      ASSERT_TRUE(Refused(refused));
      // The refusal names the size that the header declares.
      EXPECT_NE(refused.message().find("160x120 decodes at"), std::string::npos)
          << refused.message();
      EXPECT_NE(refused.message().find("budget"), std::string::npos)
          << refused.message();
    }
  }
}

TEST_F(JpegTest, ColoursLandInCairoPixelLayout) {
  const auto red = [](int, int, unsigned char* p) {
    p[0] = 255;
    p[1] = p[2] = 0;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    Rgb colour;
  };
  const Case cases[] = {
      {"baseline red", SolidRgb(16, 16, kRed), kRed},
      {"progressive red", SolidRgb(16, 16, kRed, {.progressive = true}), kRed},
      {"greyscale",
       Encode(16, 16, {.input_space = JCS_GRAYSCALE},
              [](int, int, unsigned char* p) { p[0] = 128; }),
       {128, 128, 128}},
      // Photoshop's convention: with an Adobe marker, 255 means no ink.
      {"inverted Adobe CMYK red",
       Encode(16, 16, {.input_space = JCS_CMYK},
              [](int, int, unsigned char* p) {
                p[0] = 255;
                p[1] = p[2] = 0;
                p[3] = 255;
              }),
       kRed},
      {"YCCK blue",
       Encode(16, 16, {.input_space = JCS_CMYK, .file_space = JCS_YCCK},
              [](int, int, unsigned char* p) {
                p[0] = p[1] = 0;
                p[2] = p[3] = 255;
              }),
       kBlue},
      {"plain CMYK green without Adobe marker",
       Encode(16, 16, {.input_space = JCS_CMYK, .adobe_marker = false},
              [](int, int, unsigned char* p) {
                p[0] = p[2] = 255;
                p[1] = p[3] = 0;
              }),
       kGreen},
      {"1x1", Encode(1, 1, {}, red), kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("colour.jpg", c.bytes);
    const Result<JpegPicture> from_file = LoadStretchedJpeg(path, 8, 8);
    const Result<JpegPicture> from_memory = Decode(c.bytes, 8, 8);
    for (const Result<JpegPicture>* result : {&from_file, &from_memory}) {
      ASSERT_TRUE(*result) << result->message();
      const Surface& s = (*result)->surface;
      for (int y : {0, cairo_image_surface_get_height(s.get()) - 1}) {
        for (int x : {0, cairo_image_surface_get_width(s.get()) - 1}) {
          EXPECT_TRUE(Near(PixelAt(s, x, y), c.colour, 4)) << x << "," << y;
        }
      }
    }
  }

  // Channel order and orientation in one picture.
  const Bytes quarters = Quarters(64, 48);
  const Result<JpegPicture> decoded = Decode(quarters, 64, 48);
  ASSERT_TRUE(decoded) << decoded.message();
  ExpectQuarters(decoded->surface);
}

TEST_F(JpegTest, StretchesToExactlyTheRequestedSize) {
  const Bytes quarters = Quarters(64, 48);
  const std::string path = Write("quarters.jpg", quarters);
  struct Size {
    int width, height;
  };
  for (const Size size :
       {Size{300, 100}, Size{17, 900}, Size{64, 48}, Size{1920, 1080},
        Size{9, 7}, Size{64, 6}, Size{6, 48}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" +
                 std::to_string(size.height));
    const Result<JpegPicture> from_file =
        LoadStretchedJpeg(path, size.width, size.height);
    const Result<JpegPicture> from_memory = LoadStretchedJpegMemory(
        quarters.data(), quarters.size(), size.width, size.height);
    for (const Result<JpegPicture>* result : {&from_file, &from_memory}) {
      ASSERT_TRUE(*result) << result->message();
      const JpegPicture& picture = **result;
      EXPECT_EQ(cairo_image_surface_get_width(picture.surface.get()),
                size.width);
      EXPECT_EQ(cairo_image_surface_get_height(picture.surface.get()),
                size.height);
      EXPECT_EQ(picture.source_width, 64);
      ExpectQuarters(picture.surface);
    }
  }

  const std::string dot = Write("dot.jpg", SolidRgb(1, 1, kBlue));
  const Result<JpegPicture> screen = LoadStretchedJpeg(dot, 1920, 1080);
  ASSERT_TRUE(screen) << screen.message();
  EXPECT_EQ(cairo_image_surface_get_width(screen->surface.get()), 1920);
  EXPECT_EQ(cairo_image_surface_get_height(screen->surface.get()), 1080);
  for (int y : {0, 540, 1079}) {
    for (int x : {0, 960, 1919}) {
      EXPECT_TRUE(Near(PixelAt(screen->surface, x, y), kBlue, 4));
    }
  }
}

// The saver reads each new background into the old one's memory; a surface
// that is held elsewhere or has another size is never written to.
TEST_F(JpegTest, ReadsIntoARecycledSurfaceOnlyWhenItIsFree) {
  const std::string path = Write("quarters.jpg", Quarters(64, 48));
  const auto old_picture = [](int width, int height) {
    auto surface =
        CreateImageSurface(CAIRO_FORMAT_RGB24, width, height).value();
    const Context cr_owner = CreateContext(surface.get()).value();
    cairo_t* cr = cr_owner.get();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_surface_flush(surface.get());
    return surface;
  };
  for (const auto& [width, height] : {std::pair{64, 48}, std::pair{300, 100}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    auto free_one = Recyclable(old_picture(width, height), width, height);
    ASSERT_TRUE(free_one);
    const unsigned char* memory = cairo_image_surface_get_data(free_one.get());
    const Result<JpegPicture> into =
        LoadStretchedJpegInto(path, width, height, std::move(free_one));
    ASSERT_TRUE(into) << into.message();
    EXPECT_EQ(cairo_image_surface_get_data(into->surface.get()), memory);
    ExpectQuarters(into->surface);
  }
  const auto held = old_picture(64, 48);
  EXPECT_FALSE(Recyclable(held, 64, 48));
  EXPECT_TRUE(Near(PixelAt(held, 0, 0), kWhite, 0));
  {
    // cairo itself holds the surface while a pattern uses it.
    auto only_here = old_picture(64, 48);
    cairo_pattern_t* pattern =
        cairo_pattern_create_for_surface(only_here.get());
    EXPECT_FALSE(Recyclable(std::move(only_here), 64, 48));
    cairo_pattern_destroy(pattern);
  }
  EXPECT_FALSE(Recyclable(old_picture(65, 48), 64, 48));
  EXPECT_FALSE(Recyclable(old_picture(64, 49), 64, 48));
  EXPECT_FALSE(Recyclable({}, 64, 48));
  auto argb = CreateImageSurface(CAIRO_FORMAT_ARGB32, 64, 48).value();
  EXPECT_FALSE(Recyclable(std::move(argb), 64, 48));
}

// Every row differs from its neighbours, so a row read from the wrong place
// changes the result.
Bytes Stripes(int width, int height, bool transposed) {
  return Encode(width, height, {}, [&](int x, int y, unsigned char* p) {
    if (transposed) std::swap(x, y);
    p[0] = (y * 37) & 0xFF;
    p[1] = (y * 11 + x) & 0xFF;
    p[2] = (y / 3 * 53) & 0xFF;
  });
}

struct Difference {
  int most = 0;
  int x = 0, y = 0;
};

// The largest channel difference between two surfaces of one size, with
// `expected` giving the wanted colour of each pixel.
Difference CompareTo(const Surface& actual,
                     const std::function<Rgb(int, int)>& expected) {
  Difference worst;
  for (int y = 0; y < cairo_image_surface_get_height(actual.get()); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(actual.get()); ++x) {
      const Rgb a = PixelAt(actual, x, y);
      const Rgb b = expected(x, y);
      const int difference = std::max(
          {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      if (difference > worst.most) worst = {difference, x, y};
    }
  }
  return worst;
}

// The stretching loader paints from a band of rows at a time; its result must
// match stretching the whole decoded picture in one go, or band seams show.
TEST_F(JpegTest, BandedStretchMatchesWholePictureStretch) {
  const Bytes stripes = Stripes(96, 1000, false);
  const std::string path = Write("stripes.jpg", stripes);
  struct Size {
    int width, height;
  };
  // Enlarging, and shrinking by up to just under two (beyond that, pixels
  // are averaged first; see below). Scales within 1/256 of one are left
  // out: cairo treats them as unscaled and drops or repeats a row at a place
  // that depends on the area painted.
  for (const Size size : {Size{50, 2000}, Size{80, 1500}, Size{90, 700},
                          Size{40, 450}, Size{96, 520}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" +
                 std::to_string(size.height));
    const Result<JpegPicture> banded =
        LoadStretchedJpeg(path, size.width, size.height);
    ASSERT_TRUE(banded) << banded.message();

    const Result<JpegPicture> decoded =
        Decode(stripes, size.width, size.height);
    ASSERT_TRUE(decoded) << decoded.message();
    auto whole =
        CreateImageSurface(CAIRO_FORMAT_RGB24, size.width, size.height).value();
    const Context context_owner = CreateContext(whole.get()).value();
    cairo_t* context = context_owner.get();
    cairo_pattern_t* pattern =
        cairo_pattern_create_for_surface(decoded->surface.get());
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix,
                            static_cast<double>(cairo_image_surface_get_width(
                                decoded->surface.get())) /
                                size.width,
                            static_cast<double>(cairo_image_surface_get_height(
                                decoded->surface.get())) /
                                size.height);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(context, pattern);
    cairo_pattern_destroy(pattern);
    cairo_paint(context);

    // cairo splits the pattern offset off differently for each band, so the
    // fixed-point sample positions can round apart by a step, which on these
    // steep stripes moves a channel by up to 2; a row read from the wrong
    // place moves it by tens.
    const Difference worst = CompareTo(
        banded->surface, [&](int x, int y) { return PixelAt(whole, x, y); });
    EXPECT_LE(worst.most, 2) << "at " << worst.x << "," << worst.y;
  }
}

// Shrinking eight times in one direction, each result pixel is the mean of
// the eight decoded pixels it covers, not a sample of two of them, so fine
// detail turns into its average colour instead of aliasing.
TEST_F(JpegTest, LargeShrinksAverageWholeGroups) {
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "columns" : "rows");
    const int width = across ? 3200 : 96;
    const int height = across ? 96 : 3200;
    const Bytes stripes = Stripes(width, height, /*transposed=*/across);
    const std::string path = Write("long.jpg", stripes);
    const int result_width = across ? width / 8 : width;
    const int result_height = across ? height : height / 8;
    const Result<JpegPicture> stretched =
        LoadStretchedJpeg(path, result_width, result_height);
    ASSERT_TRUE(stretched) << stretched.message();
    const Result<JpegPicture> decoded =
        Decode(stripes, result_width, result_height);
    ASSERT_TRUE(decoded) << decoded.message();
    const Surface& full = decoded->surface;
    ASSERT_EQ(cairo_image_surface_get_width(full.get()),
              width);  // no DCT scaling

    const Difference worst = CompareTo(stretched->surface, [&](int x, int y) {
      Rgb sum{0, 0, 0};
      for (int i = 0; i < 8; ++i) {
        const Rgb p =
            across ? PixelAt(full, 8 * x + i, y) : PixelAt(full, x, 8 * y + i);
        sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
      }
      return Rgb{(sum.r + 4) / 8, (sum.g + 4) / 8, (sum.b + 4) / 8};
    });
    EXPECT_LE(worst.most, 1) << "at " << worst.x << "," << worst.y;
  }

  // 3005 rows or columns shrink by ten: 375 groups of eight and one of
  // five. The short group is averaged over the pixels it has, so the edge
  // keeps its colour.
  const Rgb grey{100, 150, 200};
  const Bytes tall = SolidRgb(96, 3005, grey);
  const Bytes wide = SolidRgb(3005, 96, grey);
  const Result<JpegPicture> rows =
      LoadStretchedJpegMemory(tall.data(), tall.size(), 96, 300);
  const Result<JpegPicture> columns =
      LoadStretchedJpegMemory(wide.data(), wide.size(), 300, 96);
  ASSERT_TRUE(rows) << rows.message();
  ASSERT_TRUE(columns) << columns.message();
  EXPECT_TRUE(Near(PixelAt(rows->surface, 48, 299), grey, 4));
  EXPECT_TRUE(Near(PixelAt(columns->surface, 299, 48), grey, 4));
}

TEST_F(JpegTest, RefusesWhatCannotBeShown) {
  const Bytes good = SolidRgb(64, 48, kRed);
  const Bytes progressive = SolidRgb(64, 48, kRed, {.progressive = true});
  const size_t frame = FindMarker(good, 0xC0).value();
  const size_t scan = FindMarker(good, 0xDA).value();
  const size_t scan_data = scan + 2 + (good[scan + 2] << 8 | good[scan + 3]);

  Bytes marker_in_scan = good;
  marker_in_scan[(scan_data + good.size()) / 2] = 0xFF;
  marker_in_scan[(scan_data + good.size()) / 2 + 1] = 0xD9;
  Bytes twelve_bit = good;
  twelve_bit[frame + 4] = 12;
  Bytes undefined_quant_table = good;
  undefined_quant_table[frame + 10 + 2] = 3;  // first component's table

  ASSERT_EQ(mkfifo(Path("fifo.jpg").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder.jpg")));

  struct Case {
    const char* name;
    std::string path;            // a file made by the test, or
    std::optional<Bytes> bytes;  // bytes to write and also decode in memory
    const char* reason = "";     // the error must mention this
  };
  const Case cases[] = {
      {"missing", Path("no-such.jpg"), {}},
      {"directory", Path("folder.jpg"), {}},
      {"fifo", Path("fifo.jpg"), {}},
      {"empty", "", Bytes{}},
      {"png", "", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                        0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 1,
                        0,    0,   0,   1,   8,    2,    0,    0,    0}},
      {"no image", "", Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
      {"truncated", "", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"truncated progressive", "",
       Bytes(progressive.begin(),
             progressive.begin() + progressive.size() * 2 / 3)},
      {"cut just before the picture data", "",
       Bytes(good.begin(), good.begin() + scan_data)},
      {"marker inside picture data", "", marker_in_scan},
      {"12-bit samples", "", twelve_bit},
      {"undefined quantisation table", "", undefined_quant_table},
      {"zero width", "", WithFrameSize(good, 0, 48)},
      {"65500x65500 header", "", WithFrameSize(good, 65500, 65500), "budget"},
      {"65500x16 header", "", WithFrameSize(good, 65500, 16), "too wide"},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes ? Write("bad.jpg", *c.bytes) : c.path;
    std::vector<Result<JpegPicture>> results;
    results.push_back(LoadStretchedJpeg(path, 1920, 1080));
    if (c.bytes) {
      results.push_back(Decode(*c.bytes, 1920, 1080));
      results.push_back(LoadStretchedJpegMemory(c.bytes->data(),
                                                c.bytes->size(), 1920, 1080));
    }
    for (const Result<JpegPicture>& result : results) {
      ASSERT_TRUE(Refused(result));
      EXPECT_NE(result.message().find(c.reason), std::string::npos)
          << result.message();
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(JpegTest, RefusesUnusableSizesAndMissingMemory) {
  const Bytes good = SolidRgb(16, 16, kRed);
  const std::string path = Write("sizes.jpg", good);
  EXPECT_TRUE(Refused(Decode(good, 0, 10)));
  EXPECT_TRUE(Refused(Decode(good, 10, -1)));
  EXPECT_TRUE(Refused(LoadStretchedJpeg(path, 0, 10)));
  EXPECT_TRUE(Refused(LoadStretchedJpeg(path, 40000, 10)));
  EXPECT_TRUE(Refused(DecodeJpegMemory(nullptr, 100, 10, 10)));
  EXPECT_TRUE(Refused(LoadStretchedJpegMemory(good.data(), 0, 10, 10)));
  EXPECT_TRUE(Refused(Decode(good, 16, 16, 0)));
}

TEST_F(JpegTest, UnreadableFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  const std::string path = Write("locked.jpg", SolidRgb(16, 16, kRed));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const Result<JpegPicture> result = LoadStretchedJpeg(path, 16, 16);
  ASSERT_TRUE(Refused(result));
  EXPECT_NE(result.message().find("cannot open"), std::string::npos)
      << result.message();
}

// Files are read a buffer at a time. A photo several buffers long, behind
// header segments that are skipped across buffer ends, decodes from a file
// exactly as from memory; the same photo cut off beyond the first buffer is
// refused, as a short file always is.
TEST_F(JpegTest, ReadsFilesLongerThanItsBufferAsFromMemory) {
  Bytes noisy = Encode(640, 480, {}, [](int x, int y, unsigned char* p) {
    const uint32_t hash = (static_cast<uint32_t>(x) * 2654435761u) ^
                          (static_cast<uint32_t>(y) * 40503u);
    p[0] = static_cast<unsigned char>(hash >> 8);
    p[1] = static_cast<unsigned char>(hash >> 16);
    p[2] = static_cast<unsigned char>(x + y);
  });
  // Application segments that no reader knows, so libjpeg skips them: three
  // of the largest size and a short one, so that the skips end mid-buffer.
  Bytes segments;
  for (const int length : {65533, 65533, 1001, 65533}) {
    segments.insert(segments.end(),
                    {0xFF, 0xEF, static_cast<unsigned char>(length >> 8),
                     static_cast<unsigned char>(length)});
    segments.insert(segments.end(), static_cast<size_t>(length - 2), 0x5A);
  }
  noisy.insert(noisy.begin() + 2, segments.begin(), segments.end());
  ASSERT_GT(noisy.size(), size_t{400} << 10);
  const std::string path = Write("long.jpg", noisy);

  // At the picture's own size the stretch copies the decoded rows as they
  // are.
  const Result<JpegPicture> from_file = LoadStretchedJpeg(path, 640, 480);
  const Result<JpegPicture> from_memory = Decode(noisy, 640, 480);
  ASSERT_TRUE(from_file) << from_file.message();
  ASSERT_TRUE(from_memory) << from_memory.message();
  const Surface& read = from_file->surface;
  const Surface& decoded = from_memory->surface;
  cairo_surface_flush(read.get());
  cairo_surface_flush(decoded.get());
  ASSERT_EQ(cairo_image_surface_get_height(read.get()),
            cairo_image_surface_get_height(decoded.get()));
  ASSERT_EQ(cairo_image_surface_get_stride(read.get()),
            cairo_image_surface_get_stride(decoded.get()));
  const size_t bytes =
      static_cast<size_t>(cairo_image_surface_get_stride(read.get())) *
      cairo_image_surface_get_height(read.get());
  EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(read.get()),
                        cairo_image_surface_get_data(decoded.get()), bytes),
            0);
  const Result<JpegPicture> stretched = LoadStretchedJpeg(path, 320, 200);
  EXPECT_TRUE(stretched) << stretched.message();

  // Cut in the middle of the picture data, well past the first buffer.
  const Bytes cut(noisy.begin(), noisy.end() - 100000);
  const std::string cut_path = Write("cut.jpg", cut);
  EXPECT_TRUE(Refused(LoadStretchedJpeg(cut_path, 640, 480)));
  EXPECT_TRUE(Refused(LoadStretchedJpeg(cut_path, 320, 200)));
}

// Stray bytes between header segments are a common blemish that leaves the
// pixels intact; libjpeg only warns about them.
TEST_F(JpegTest, AcceptsHarmlessWarnings) {
  const Bytes good = SolidRgb(16, 16, kRed);
  const size_t quant = FindMarker(good, 0xDB).value();
  Bytes stray = good;
  stray.insert(stray.begin() + quant, {0x12, 0x34, 0x56});
  testing::internal::CaptureStderr();
  const Result<JpegPicture> result = Decode(stray, 16, 16);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(result) << result.message();
  EXPECT_TRUE(Near(PixelAt(result->surface, 8, 8), kRed, 4));
}

// A progressive file keeps the coefficients of the whole full-size picture
// while it decodes, however small the output; the budget bounds that too.
TEST_F(JpegTest, BudgetBoundsProgressiveDecoderMemory) {
  const Bytes baseline = SolidRgb(160, 120, kRed);
  const Bytes progressive = SolidRgb(160, 120, kRed, {.progressive = true});
  // 20x15 output pixels; the coefficients of 160x120 at 4:2:0 take 58 KB.
  constexpr int64_t kBudget = 2000;
  EXPECT_TRUE(Decode(baseline, 20, 15, kBudget));
  const Result<JpegPicture> refused = Decode(progressive, 20, 15, kBudget);
  ASSERT_TRUE(Refused(refused));
  EXPECT_NE(refused.message().find("decoder memory"), std::string::npos)
      << refused.message();
  EXPECT_TRUE(Decode(progressive, 20, 15));
}

// A file of one small scan repeated thousands of times takes minutes to
// decode, a pass over the whole picture for each scan. Past the scan limit
// every loader refuses it; at the limit it still decodes, as it was made.
TEST_F(JpegTest, RefusesMoreScansThanAnyPhotoHas) {
  const Bytes at_limit = test::ManyScanJpeg(64, 48, kMostScans);
  const Bytes over_limit = test::ManyScanJpeg(64, 48, kMostScans + 1);
  const std::string at_limit_path = Write("at-limit.jpg", at_limit);
  const std::string over_limit_path = Write("over-limit.jpg", over_limit);

  const Result<JpegPicture> decoded[] = {
      LoadStretchedJpeg(at_limit_path, 64, 48),
      Decode(at_limit, 64, 48),
      LoadStretchedJpegMemory(at_limit.data(), at_limit.size(), 64, 48),
  };
  for (const Result<JpegPicture>& result : decoded) {
    ASSERT_TRUE(result) << result.message();
    EXPECT_TRUE(Near(PixelAt(result->surface, 32, 24), {128, 128, 128}, 2));
  }
  const Result<JpegPicture> refused[] = {
      LoadStretchedJpeg(over_limit_path, 64, 48),
      Decode(over_limit, 64, 48),
      LoadStretchedJpegMemory(over_limit.data(), over_limit.size(), 64, 48),
  };
  for (const Result<JpegPicture>& result : refused) {
    ASSERT_TRUE(Refused(result));
    EXPECT_NE(result.message().find("more than 500 scans"), std::string::npos)
        << result.message();
  }
}

// Within the scan limit a file can still make each scan a pass over a
// million blocks: a few hundred of them cost seconds. The decoder counts the
// blocks its scans visit and refuses such a file, as it refuses any bad
// picture; photos, whose scans visit each block a few times, read as ever.
TEST_F(JpegTest, RefusesScansThatWouldCostSeconds) {
  const Bytes hostile = test::ManyScanJpeg(8000, 8000, kMostScans - 1);
  const Result<JpegPicture> refused = Decode(hostile, 1920, 1080);
  ASSERT_TRUE(Refused(refused));
  EXPECT_NE(refused.message().find("scans"), std::string::npos)
      << refused.message();

  const Result<JpegPicture> photo =
      Decode(Quarters(4000, 3000, {.progressive = true}), 1920, 1080);
  ASSERT_TRUE(photo) << photo.message();
  ExpectQuarters(photo->surface);
}

// A stop asked for ends the reading with no picture; without one the same
// file reads as ever.
TEST_F(JpegTest, StopAbandonsTheReading) {
  const std::string path =
      Write("stopped.jpg", Quarters(64, 48, {.progressive = true}));
  std::stop_source stop;
  const Result<JpegPicture> free_run = LoadStretchedJpegInto(
      path, 64, 48, {}, kDefaultPixelBudget, stop.get_token());
  ASSERT_TRUE(free_run) << free_run.message();
  ExpectQuarters(free_run->surface);
  stop.request_stop();
  const Result<JpegPicture> stopped = LoadStretchedJpegInto(
      path, 64, 48, {}, kDefaultPixelBudget, stop.get_token());
  ASSERT_TRUE(Refused(stopped));
  EXPECT_NE(stopped.message().find("abandoned"), std::string::npos)
      << stopped.message();
}

}  // namespace
}  // namespace mozaru::platform
