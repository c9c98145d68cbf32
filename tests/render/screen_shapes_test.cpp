// The saver form laid out and painted on the screens people own: sizes from
// 800x600 to 3840x2160, portrait and ultra-wide, at several resolutions and
// device scales, fitted to the screen or not. Whatever the screen, the
// board, the count and the strips lie inside it and apart, the tiles stand
// in their frame with black gaps of one width, and at 96 and 120 pixels per
// inch the places are the ones the design gives.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "forms/saver_form.h"
#include "model/colours.h"
#include "platform/cairo_ref.h"

namespace mozaru {
namespace {

struct Shape {
  const char* name;
  ScreenShape screen;
  // Where the frame and tile 5 stand at the design's numbers, and the
  // tiles' offsets in the frame; none where the screen shrinks or fits it.
  std::optional<Rect> frame = std::nullopt;
  std::optional<Point> tile5 = std::nullopt;
  std::optional<std::array<int, 4>> offsets = std::nullopt;
  // Device pixels per pixel of the design, where it is fitted to the
  // screen: min(W / 800, H / 600) of the logical size, times the scale.
  std::optional<double> zoom = std::nullopt;
};

const Shape kShapes[] = {
    {"800x600", {800, 600, 96, 1, false}, Rect{410, 210, 375, 375}},
    {"1024x768",
     {1024, 768, 96, 1, false},
     Rect{522, 294, 375, 375},
     Point{618, 390},
     std::array<int, 4>{3, 96, 189, 282}},
    {"1024x768 at 120 ppi",
     {1024, 768, 120, 1, false},
     std::nullopt,
     std::nullopt,
     std::array<int, 4>{3, 119, 235, 352}},
    {"1024x768 at scale 2",
     {2048, 1536, 96, 2, false},
     Rect{1044, 588, 750, 750},
     Point{1236, 780},
     std::array<int, 4>{6, 192, 378, 564}},
    {"1024x768 at 120 ppi, scale 2",
     {2048, 1536, 120, 2, false},
     std::nullopt,
     std::nullopt,
     std::array<int, 4>{6, 238, 470, 704}},
    {"1920x1080", {1920, 1080, 96, 1, false}, Rect{970, 450, 375, 375}},
    {"3840x2160", {3840, 2160, 96, 1, false}, Rect{1930, 990, 375, 375}},
    {"3840x2160 at scale 2",
     {3840, 2160, 96, 2, false},
     Rect{1940, 900, 750, 750}},
    {"1366x768 at 144 ppi", {1366, 768, 144, 1, false}},
    {"1920x1080 at 144 ppi", {1920, 1080, 144, 1, false}},
    {"1920x1080 at 192 ppi", {1920, 1080, 192, 1, false}},
    {"3840x2160 at 192 ppi, scale 2", {3840, 2160, 192, 2, false}},
    {"2560x1440 at 120 ppi, scale 2", {2560, 1440, 120, 2, false}},
    {"800x600 at 120 ppi", {800, 600, 120, 1, false}},
    {"portrait 1080x1920", {1080, 1920, 96, 1, false}},
    {"portrait 1080x1920 at 144 ppi, scale 2", {1080, 1920, 144, 2, false}},
    {"ultra-wide 3440x1440", {3440, 1440, 96, 1, false}},
    {"ultra-wide 5120x1440 at 120 ppi", {5120, 1440, 120, 1, false}},
    {"fit 1920x1080",
     {1920, 1080, 96, 1, true},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     1.8},
    {"fit 3840x2160",
     {3840, 2160, 96, 1, true},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     3.6},
    {"fit 3840x2160 at scale 2",
     {3840, 2160, 96, 2, true},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     3.6},
    {"fit 3840x2160 at 144 ppi, scale 2", {3840, 2160, 144, 2, true}},
    {"fit portrait 1080x1920",
     {1080, 1920, 96, 1, true},
     std::nullopt,
     std::nullopt,
     std::nullopt,
     1.35},
    {"fit ultra-wide 3440x1440 at 192 ppi", {3440, 1440, 192, 1, true}},
};

Rgb PixelAt(const platform::Surface& surface, int x, int y) {
  const unsigned char* row =
      cairo_image_surface_get_data(surface.get()) +
      static_cast<size_t>(y) * cairo_image_surface_get_stride(surface.get());
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
  return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
          static_cast<uint8_t>(pixel)};
}

std::string SourceData() {
  return std::string(MOZARU_SOURCE_DIR) + "/delivery/MozaruData/";
}

// The widths of black between the frame's edge, the four tiles of one row
// (or column) and the frame's other edge, along one axis.
std::vector<int> Gaps(int frame_start, int frame_end,
                      const std::array<Rect, 4>& tiles, bool across) {
  std::vector<int> gaps;
  int at = frame_start;
  for (const Rect& tile : tiles) {
    gaps.push_back((across ? tile.left : tile.top) - at);
    at = across ? tile.right() : tile.bottom();
  }
  gaps.push_back(frame_end - at);
  return gaps;
}

TEST(ScreenShapesTest, DesignLiesInsideEveryScreen) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const ScreenShape& screen = shape.screen;
    const Layout layout = ComputeLayout(screen);
    const Rect whole{0, 0, screen.width, screen.height};
    const Rect lifted{layout.frame.left, layout.frame.top - layout.lift_height,
                      layout.tiles[0].width, layout.tiles[0].height};

    // Everything inside the screen, and nothing over anything else: the
    // board (with the lifted tile's place), the count and each strip.
    std::vector<std::pair<std::string, Rect>> parts{
        {"board", layout.frame.Union(lifted)}, {"count", layout.count_label}};
    for (int i = 0; i < kColumnCount; ++i) {
      parts.emplace_back("meaning " + std::to_string(i),
                         layout.meaning_strips[i]);
      parts.emplace_back("reading " + std::to_string(i),
                         layout.reading_strips[i]);
    }
    for (size_t a = 0; a < parts.size(); ++a) {
      EXPECT_TRUE(whole.Contains(parts[a].second)) << parts[a].first;
      EXPECT_FALSE(parts[a].second.Empty()) << parts[a].first;
      for (size_t b = a + 1; b < parts.size(); ++b) {
        EXPECT_TRUE(parts[a].second.Intersect(parts[b].second).Empty())
            << parts[a].first << " over " << parts[b].first;
      }
    }
    // A meaning strip and its reading strip touch: no seam between them.
    for (int i = 0; i < kColumnCount; ++i) {
      EXPECT_EQ(layout.meaning_strips[i].right(),
                layout.reading_strips[i].left);
    }

    // The tiles in their frame, apart, with black gaps and margins of one
    // width: 3 design pixels, in device pixels (the design's 120 ppi pitch
    // rounds one gap to 4).
    const bool unzoomed = layout.zoom == screen.device_scale;
    const int gap = layout.tiles[0].left - layout.frame.left;
    if (unzoomed) {
      EXPECT_EQ(gap, 3 * screen.device_scale);
    }
    EXPECT_GE(gap, 1);
    for (int line = 0; line < 4; ++line) {
      const std::array<Rect, 4> row{layout.tiles[line], layout.tiles[4 + line],
                                    layout.tiles[8 + line],
                                    layout.tiles[12 + line]};
      const std::array<Rect, 4> column{
          layout.tiles[4 * line], layout.tiles[4 * line + 1],
          layout.tiles[4 * line + 2], layout.tiles[4 * line + 3]};
      for (const int width :
           Gaps(layout.frame.left, layout.frame.right(), row, true)) {
        EXPECT_GE(width, gap);
        EXPECT_LE(width, unzoomed ? 4 * screen.device_scale : gap);
      }
      for (const int height :
           Gaps(layout.frame.top, layout.frame.bottom(), column, false)) {
        EXPECT_GE(height, gap);
        EXPECT_LE(height, unzoomed ? 4 * screen.device_scale : gap);
      }
    }
    EXPECT_EQ(layout.strip_font_height,
              static_cast<int>(std::lround(20 * layout.zoom)));

    if (shape.zoom) {
      EXPECT_DOUBLE_EQ(layout.zoom, *shape.zoom);
    }
    // The design's own numbers where it stands unscaled.
    if (shape.frame) {
      EXPECT_EQ(layout.frame, *shape.frame);
    }
    if (shape.tile5) {
      EXPECT_EQ(layout.tiles[5].origin(), *shape.tile5);
    }
    if (shape.offsets) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.tiles[4 * i].left - layout.frame.left,
                  (*shape.offsets)[i]);
        EXPECT_EQ(layout.tiles[i].top - layout.frame.top, (*shape.offsets)[i]);
      }
    }
  }
}

// What the layout promises is what the form paints: black between the
// tiles and at the frame's edge, each tile and strip in its column's colour
// at the solved display.
TEST(ScreenShapesTest, SolvedDisplayPaintsTheLayout) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const Layout layout = ComputeLayout(shape.screen);
    Generator generator(5);
    TMozaruSaverForm form(layout, platform::DataFoldersIn(SourceData()), {},
                          SaverSettings{}, generator);
    while (!form.engine().strips_visible()) form.Timer1Timer();
    const platform::Surface surface =
        platform::CreateImageSurface(CAIRO_FORMAT_RGB24, layout.width,
                                     layout.height)
            .value();
    form.Paint(platform::CreateContext(surface.get()).value().get());
    cairo_surface_flush(surface.get());

    for (int k = 0; k < kTileCount; ++k) {
      const Rect& tile = layout.tiles[k];
      const Rgb colour = kColumnColours[k / 4];
      // The tile's bottom corners, where no character reaches.
      EXPECT_EQ(PixelAt(surface, tile.left, tile.bottom() - 1), colour) << k;
      EXPECT_EQ(PixelAt(surface, tile.right() - 1, tile.bottom() - 1), colour)
          << k;
      // All of the black left of it: the gap, or the frame's margin.
      const int middle_y = tile.top + tile.height / 2;
      const int gap_start =
          k < 4 ? layout.frame.left : layout.tiles[k - 4].right();
      for (int x = gap_start; x < tile.left; ++x) {
        EXPECT_EQ(PixelAt(surface, x, middle_y), kBlack) << k << " at " << x;
      }
      EXPECT_EQ(PixelAt(surface, tile.left + tile.width / 2, tile.top - 1),
                kBlack)
          << k;
    }
    EXPECT_EQ(
        PixelAt(surface, layout.frame.right() - 1, layout.frame.bottom() - 1),
        kBlack);
    for (int i = 0; i < kColumnCount; ++i) {
      for (const Rect& strip :
           {layout.meaning_strips[i], layout.reading_strips[i]}) {
        EXPECT_EQ(PixelAt(surface, strip.left, strip.bottom() - 1),
                  kColumnColours[i])
            << i;
        EXPECT_EQ(PixelAt(surface, strip.right() - 1, strip.bottom() - 1),
                  kColumnColours[i])
            << i;
      }
    }
  }
}

}  // namespace
}  // namespace mozaru
