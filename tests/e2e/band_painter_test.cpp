// The band painter against a real X server: what it sends must be exactly
// what cairo draws, in the right place, band after band, and nothing
// outside the painted area may change.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/cairo_ref.h"
#include "platform/x11/x_band.h"
#include "tests/support/x_server.h"
#include "tests/support/x_windows.h"

// Xlib last: its macros would hide names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mozaru::e2e {
namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 1300;
constexpr uint32_t kBackground = 0x0a141e;  // the window's own, (10, 20, 30)

// Squares of 16 pixels, each of its own colour for every `seed`: a pixel
// out of place, a swapped channel or a band drawn at the wrong offset shows.
void DrawSquares(cairo_t* cr, int seed) {
  for (int y = 0; y < kHeight; y += 16) {
    for (int x = 0; x < kWidth; x += 16) {
      const int n = (x / 16) * 7 + (y / 16) * 13 + seed * 31;
      cairo_set_source_rgb(cr, (n % 256) / 255.0, ((n * 3) % 256) / 255.0,
                           ((n * 5) % 256) / 255.0);
      cairo_rectangle(cr, x, y, 16, 16);
      cairo_fill(cr);
    }
  }
}

// Both ways of sending: through the shared-memory segment (Xvfb is local and
// has MIT-SHM), of its smallest size and of the size it takes for a window
// three times as wide (bands of more rows, more of them in the segment at
// once), and with XPutImage.
TEST(XBandPainterTest, SendsExactlyWhatCairoDrawsBandByBand) {
  const struct {
    const char* what;
    bool shared_memory;
    int segment_width;
  } ways[] = {
      {"shared memory", true, kWidth},
      {"a larger segment", true, 3 * kWidth},
      {"XPutImage", false, kWidth},
  };
  for (const auto& way : ways) {
    const bool shared_memory = way.shared_memory;
    SCOPED_TRACE(way.what);
    XServer server(kWidth, kHeight);
    ::Display* x = server.connection();
    const ::Window window =
        CreateWindow(server, 0, 0, kWidth, kHeight, Rgb{10, 20, 30});
    XSync(x, False);
    const int screen = DefaultScreen(x);
    std::unique_ptr<platform::XBandPainter> painter =
        platform::XBandPainter::Create(x, window, DefaultVisual(x, screen),
                                       DefaultDepth(x, screen),
                                       way.segment_width, shared_memory);
    ASSERT_TRUE(painter) << "Xvfb's 24-bit visual is cairo's RGB";
    EXPECT_EQ(painter->shared_memory(), shared_memory);

    // What the window must hold after each paint.
    std::vector<uint32_t> expected(static_cast<size_t>(kWidth) * kHeight,
                                   kBackground);
    auto reference = platform::CreateImageSurface(
                         reinterpret_cast<unsigned char*>(expected.data()),
                         CAIRO_FORMAT_RGB24, kWidth, kHeight, kWidth * 4)
                         .value();

    // The areas of a case are painted one after another with nothing in
    // between, as a tick paints its damage: a band drawn over one the server
    // has not copied yet shows.
    const struct {
      const char* what;
      std::vector<Rect> areas;
    } cases[] = {
        {"the whole window: many bands", {{0, 0, kWidth, kHeight}}},
        {"an odd area across band borders", {{37, 555, 1001, 701}}},
        {"one pixel", {{5, 5, 1, 1}}},
        {"a narrow column: a single band", {{1190, 3, 7, 1290}}},
        {"reaching past the window", {{1100, 1200, 300, 300}}},
        {"a tick: small areas in a row",
         {{100, 100, 160, 80}, {900, 20, 120, 40}, {300, 400, 80, 160}}},
        {"areas that fill the segment between them",
         {{0, 0, 1000, 100}, {0, 100, 1000, 100}, {0, 200, 1000, 100}}},
    };
    int seed = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      for (const Rect& area : c.areas) {
        ++seed;
        painter->Paint(area, [seed](cairo_t* cr) { DrawSquares(cr, seed); });
        const platform::Context cr_owner =
            platform::CreateContext(reference.get()).value();
        cairo_t* cr = cr_owner.get();
        cairo_rectangle(cr, area.left, area.top, area.width, area.height);
        cairo_clip(cr);
        DrawSquares(cr, seed);
      }
      XSync(x, False);
      cairo_surface_flush(reference.get());

      XImage* image =
          XGetImage(x, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
      ASSERT_NE(image, nullptr);
      int wrong = 0;
      int first_x = -1;
      int first_y = -1;
      for (int y = 0; y < kHeight; ++y) {
        for (int x0 = 0; x0 < kWidth; ++x0) {
          const uint32_t got = XGetPixel(image, x0, y) & 0xffffff;
          if (got !=
              (expected[static_cast<size_t>(y) * kWidth + x0] & 0xffffff)) {
            if (wrong++ == 0) {
              first_x = x0;
              first_y = y;
            }
          }
        }
      }
      XDestroyImage(image);
      EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first_x << ", "
                          << first_y;
    }
  }
}

}  // namespace
}  // namespace mozaru::e2e
