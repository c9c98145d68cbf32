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
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    data = std::aligned_alloc(kHugePage, rounded);
    // Only advice: without transparent huge pages it changes nothing.
    if (data != nullptr) ::madvise(data, rounded, MADV_HUGEPAGE);
  }
  if (data == nullptr) throw std::bad_alloc();
  return PixelBuffer(static_cast<unsigned char*>(data));
}

Surface Recyclable(Surface surface, int width, int height) {
  cairo_surface_t* held = surface.get();
  if (held != nullptr &&
      cairo_image_surface_get_format(held) == CAIRO_FORMAT_RGB24 &&
      cairo_image_surface_get_width(held) == width &&
      cairo_image_surface_get_height(held) == height &&
      cairo_surface_get_reference_count(held) == 1) {
    return surface;
  }
  return {};
}

Surface CreateSurface(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (stride <= 0 || height <= 0) throw std::bad_alloc();
  PixelBuffer data = AllocatePixels(static_cast<size_t>(stride) * height);
  Surface surface = Surface::Adopt(cairo_image_surface_create_for_data(
      data.get(), CAIRO_FORMAT_RGB24, width, height, stride));
  static const cairo_user_data_key_t kDataKey{};
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface.get(), &kDataKey, data.get(),
                                  FreePixels) != CAIRO_STATUS_SUCCESS) {
    throw std::bad_alloc();
  }
  data.release();
  return surface;
}

}  // namespace mozaru::platform
