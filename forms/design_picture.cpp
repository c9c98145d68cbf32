#include "forms/design_picture.h"

#include <cstddef>
#include <utility>

#include "platform/jpeg.h"

namespace mozaru::embedded {
extern const unsigned char design_jpg[];
extern const std::size_t design_jpg_size;
}  // namespace mozaru::embedded

namespace mozaru {

platform::Surface DesignPicture(int width, int height) {
  Result<platform::JpegPicture> decoded = platform::LoadStretchedJpegMemory(
      embedded::design_jpg, embedded::design_jpg_size, width, height);
  if (decoded) return decoded->surface;
  platform::Surface plain =
      platform::CreateImageSurface(CAIRO_FORMAT_RGB24, width, height);
  const platform::Context cr = platform::CreateContext(plain.get());
  cairo_set_source_rgb(cr.get(), 0.93, 0.84, 0.92);
  cairo_paint(cr.get());
  return plain;
}

Status StreamDesignPicture(int width, int height, platform::PictureRows& rows,
                           std::stop_token stop) {
  return platform::StreamStretchedJpegMemory(
      embedded::design_jpg, embedded::design_jpg_size, width, height, rows,
      platform::kDefaultPixelBudget, std::move(stop));
}

}  // namespace mozaru
