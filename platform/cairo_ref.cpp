#include "platform/cairo_ref.h"

#include <new>
#include <stdexcept>

namespace mozaru::platform {
namespace {

void ThrowOnError(cairo_status_t status) {
  if (status == CAIRO_STATUS_SUCCESS) return;
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  throw std::logic_error(cairo_status_to_string(status));
}

Surface Checked(cairo_surface_t* created) {
  Surface surface = Surface::Adopt(created);
  ThrowOnError(cairo_surface_status(surface.get()));
  return surface;
}

}  // namespace

Surface CreateImageSurface(cairo_format_t format, int width, int height) {
  return Checked(cairo_image_surface_create(format, width, height));
}

Surface CreateImageSurface(unsigned char* data, cairo_format_t format,
                           int width, int height, int stride) {
  return Checked(
      cairo_image_surface_create_for_data(data, format, width, height, stride));
}

Context CreateContext(cairo_surface_t* target) {
  Context context = Context::Adopt(cairo_create(target));
  ThrowOnError(cairo_status(context.get()));
  return context;
}

void SetColour(cairo_t* cr, Rgb colour) {
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0,
                       colour.blue / 255.0);
}

}  // namespace mozaru::platform
