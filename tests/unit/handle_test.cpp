#include "platform/handle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/cairo_ref.h"
#include "platform/pixels.h"

namespace mozaru::platform {
namespace {

unsigned References(cairo_surface_t* surface) {
  return cairo_surface_get_reference_count(surface);
}

// Copies share the handle with a reference each, a move hands the one it
// holds over, and every reference goes back exactly once.
TEST(HandleTest, EachOwnerHoldsOneReference) {
  cairo_surface_t* raw = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
  // A reference of the test's own, so that the count can be read to the end.
  cairo_surface_reference(raw);
  {
    Surface first = Surface::Adopt(raw);
    EXPECT_EQ(References(raw), 2u);
    Surface copy = first;
    EXPECT_EQ(References(raw), 3u);
    EXPECT_TRUE(copy == first);
    Surface moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved.get(), raw);
    EXPECT_EQ(References(raw), 3u);
    moved = first;  // the same handle: one reference given, one taken
    EXPECT_EQ(References(raw), 3u);
    moved = Surface::Adopt(cairo_surface_reference(raw));
    EXPECT_EQ(References(raw), 3u);
    first.reset();
    EXPECT_FALSE(first);
    EXPECT_EQ(References(raw), 2u);
    first = std::move(moved);
    EXPECT_EQ(References(raw), 2u);
  }
  EXPECT_EQ(References(raw), 1u);
  cairo_surface_destroy(raw);
}

// What cairo or the memory refuses comes back as an error that names what
// was asked for and its size, never as a surface in error that would draw
// nothing without anyone noticing.
TEST(HandleTest, RefusedSurfacesSayWhatWasAskedFor) {
  unsigned char data[64] = {};
  struct Case {
    const char* name;
    Result<Surface> made;
    const char* says;
  };
  const Case cases[] = {
      {"beyond cairo's limit",
       CreateImageSurface(CAIRO_FORMAT_RGB24, 40000, 10),
       "cairo refused a 40000x10 RGB24 surface: "},
      {"a stride too short for the width",
       CreateImageSurface(data, CAIRO_FORMAT_A8, 8, 2, 4),
       "cairo refused a 8x2 A8 surface: "},
      {"pixels beyond cairo's limit", CreateSurface(40000, 10),
       "cairo refused a 40000x10 RGB24 surface: "},
      {"no pixels at all", CreateSurface(16, 0),
       "no RGB24 surface can be 16x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.made);
    EXPECT_EQ(c.made.message().rfind(c.says, 0), 0u) << c.made.message();
  }
  const Result<Surface> made = CreateSurface(3, 2);
  ASSERT_TRUE(made) << made.message();
  EXPECT_EQ(cairo_image_surface_get_width(made->get()), 3);
  EXPECT_TRUE(CreateImageSurface(CAIRO_FORMAT_A8, 1, 1));
}

// A context on a surface in error is refused with the reason, for a caller
// that was handed such a surface by cairo itself.
TEST(HandleTest, RefusedContextSaysWhy) {
  const Surface broken =
      Surface::Adopt(cairo_image_surface_create(CAIRO_FORMAT_RGB24, -1, 1));
  const Result<Context> context = CreateContext(broken.get());
  ASSERT_FALSE(context);
  EXPECT_EQ(context.message().rfind("cairo refused a context to draw on", 0),
            0u)
      << context.message();
}

// Memory that cannot be had is an error with the errno of it and the size.
TEST(HandleTest, PixelsBeyondTheAddressSpaceAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer aborts on an allocation this large";
#endif
  const Result<PixelBuffer> pixels = AllocatePixels(SIZE_MAX / 2);
  ASSERT_FALSE(pixels);
  EXPECT_EQ(pixels.error().code, ENOMEM);
  EXPECT_NE(pixels.message().find(std::to_string(SIZE_MAX / 2)),
            std::string::npos)
      << pixels.message();
}

}  // namespace
}  // namespace mozaru::platform
