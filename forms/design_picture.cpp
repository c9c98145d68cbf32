#include "forms/design_picture.h"

#include <cairomm/context.h>

#include <cstddef>
#include <utility>

#include "platform/jpeg.h"

namespace mozaru::embedded {
extern const unsigned char design_jpg[];
extern const std::size_t design_jpg_size;
}  // namespace mozaru::embedded

namespace mozaru {

Cairo::RefPtr<Cairo::ImageSurface> DesignPicture(int width, int height) {
  Result<platform::JpegPicture> decoded = platform::LoadStretchedJpegMemory(
      embedded::design_jpg, embedded::design_jpg_size, width, height);
  if (decoded) return decoded->surface;
  Cairo::RefPtr<Cairo::ImageSurface> plain =
      Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height);
  Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(plain);
  cr->set_source_rgb(0.93, 0.84, 0.92);
  cr->paint();
  return plain;
}

Status StreamDesignPicture(int width, int height, platform::PictureRows& rows,
                           std::stop_token stop) {
  return platform::StreamStretchedJpegMemory(
      embedded::design_jpg, embedded::design_jpg_size, width, height, rows,
      platform::kDefaultPixelBudget, std::move(stop));
}

}  // namespace mozaru
