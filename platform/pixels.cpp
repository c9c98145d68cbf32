/*
 * Allocates pixel memory, wraps it in cairo surfaces and decides whether an old surface can be
 * written over. In CreateSurface the memory belongs to the PixelBuffer until cairo has taken
 * FreePixels as its clean-up, and to the surface from then on.
 */
#include "platform/pixels.h"

#include <cairo.h>
#include <sys/mman.h>

#include <new>

namespace mozaru::platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

void FreePixels(void* data) { std::free(data); }

}  // namespace

PixelBuffer AllocatePixels(size_t bytes) {
  void* data = nullptr;
  if (bytes < kHugePage) {
    data = std::malloc(bytes);
  } else {
    // aligned_alloc wants a multiple of the alignment: 3840x2160 at 4 bytes is 33177600 bytes,
    // rounded up to 16 huge pages, 33554432.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    data = std::aligned_alloc(kHugePage, rounded);
    // Only advice: without transparent huge pages it changes nothing.
    if (data != nullptr) ::madvise(data, rounded, MADV_HUGEPAGE);
  }
  if (data == nullptr) throw std::bad_alloc();
  return PixelBuffer(static_cast<unsigned char*>(data));
}

// The caller has to move its RefPtr in: a copy left behind makes the count 2 and the answer null.
Cairo::RefPtr<Cairo::ImageSurface> Recyclable(
    Cairo::RefPtr<Cairo::ImageSurface> surface, int width, int height) {
  if (surface && surface->get_format() == Cairo::FORMAT_RGB24 &&
      surface->get_width() == width && surface->get_height() == height &&
      *surface.refcount_() == 1 &&
      cairo_surface_get_reference_count(surface->cobj()) == 1) {
    return surface;
  }
  return {};
}

Cairo::RefPtr<Cairo::ImageSurface> CreateSurface(int width, int height) {
  const int stride =
      Cairo::ImageSurface::format_stride_for_width(Cairo::FORMAT_RGB24, width);
  if (stride <= 0 || height <= 0) throw std::bad_alloc();
  PixelBuffer data = AllocatePixels(static_cast<size_t>(stride) * height);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      data.get(), CAIRO_FORMAT_RGB24, width, height, stride);
  // Cairo tells keys apart by address, hence static.
  static const cairo_user_data_key_t kDataKey{};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kDataKey, data.get(), FreePixels) !=
          CAIRO_STATUS_SUCCESS) {
    // Without the user data cairo does not free the pixels; `data` still does, as the exception
    // leaves.
    cairo_surface_destroy(surface);
    throw std::bad_alloc();
  }
  data.release();
  return Cairo::RefPtr<Cairo::ImageSurface>(
      new Cairo::ImageSurface(surface, /*has_reference=*/true));
}

}  // namespace mozaru::platform
