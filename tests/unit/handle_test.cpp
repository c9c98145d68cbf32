#include "platform/handle.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "platform/cairo_ref.h"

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

// cairo refuses sizes beyond its limits: no surface in error reaches a
// caller, which would draw nothing without noticing.
TEST(HandleTest, RefusedSurfaceThrows) {
  EXPECT_THROW(CreateImageSurface(CAIRO_FORMAT_RGB24, 40000, 10),
               std::logic_error);
  EXPECT_TRUE(CreateImageSurface(CAIRO_FORMAT_A8, 1, 1));
}

}  // namespace
}  // namespace mozaru::platform
