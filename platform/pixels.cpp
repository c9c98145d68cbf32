/*
 * Allocates pixel memory and ties it to cairo surfaces. CreateSurface keeps the memory in a
 * PixelBuffer until cairo has accepted FreePixels as its clean-up, then releases it, so there is
 * one owner at each step. Recyclable decides whether an existing surface can serve again instead
 * of a new one.
 */
#include "platform/pixels.h"

#include <cairo.h>
#include <sys/mman.h>

#include <cerrno>
#include <string>
#include <utility>

namespace mozaru::platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Fits both branches of AllocatePixels, since free takes memory from malloc and aligned_alloc
// alike.
void FreePixels(void* data) { std::free(data); }

}  // namespace

Result<PixelBuffer> AllocatePixels(size_t bytes) {
  void* data = nullptr;
  if (bytes < kHugePage) {
    data = std::malloc(bytes);
  } else {
    // aligned_alloc is given a whole multiple of the alignment: 3 MB becomes 4 MB.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    data = std::aligned_alloc(kHugePage, rounded);
    // Only advice: without transparent huge pages it changes nothing.
    if (data != nullptr) ::madvise(data, rounded, MADV_HUGEPAGE);
  }
  if (data == nullptr) {
    return Error{"no memory for " + std::to_string(bytes) + " bytes of pixels",
                 ENOMEM};
  }
  return PixelBuffer(static_cast<unsigned char*>(data));
}

// The one reference allowed is the parameter's own, so a caller that keeps another gets null back.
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

Result<Surface> CreateSurface(int width, int height) {
  // cairo gives -1 for a width it cannot handle.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (stride <= 0 || height <= 0) {
    return Error{"no RGB24 surface can be " + std::to_string(width) + "x" +
                 std::to_string(height)};
  }
  const size_t bytes = static_cast<size_t>(stride) * height;
  Result<PixelBuffer> memory = AllocatePixels(bytes);
  if (!memory) {
    return Error{"no memory for a " + std::to_string(width) + "x" +
                     std::to_string(height) + " RGB24 surface (" +
                     std::to_string(bytes) + " bytes)",
                 ENOMEM};
  }
  PixelBuffer data = std::move(*memory);
  MOZARU_TRY_ASSIGN(Surface surface,
                    CreateImageSurface(data.get(), CAIRO_FORMAT_RGB24, width,
                                       height, stride));
  // cairo tells user data apart by the key's address, so the key must outlive the call.
  static const cairo_user_data_key_t kDataKey{};
  if (cairo_surface_set_user_data(surface.get(), &kDataKey, data.get(),
                                  FreePixels) != CAIRO_STATUS_SUCCESS) {
    return Error{"no memory to tie pixels to their surface", ENOMEM};
  }
  // Only after cairo has taken over the freeing: earlier, a failure would leak the pixels; without
  // it, they would be freed twice.
  data.release();
  return surface;
}

}  // namespace mozaru::platform
