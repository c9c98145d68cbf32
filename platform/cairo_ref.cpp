/*
 * Wraps cairo's constructors so that a refusal comes back as an Error instead of a surface or
 * context in an error state. Cairo reports failure through the status of the object it returns,
 * not by a null pointer, so each new object is adopted by a handle and its status read before it
 * is passed on. Refused words the message for both kinds.
 */
#include "platform/cairo_ref.h"

#include <cerrno>
#include <string>

namespace mozaru::platform {
namespace {

const char* FormatName(cairo_format_t format) {
  switch (format) {
    case CAIRO_FORMAT_ARGB32:
      return "ARGB32";
    case CAIRO_FORMAT_RGB24:
      return "RGB24";
    case CAIRO_FORMAT_A8:
      return "A8";
    default:
      return "image";
  }
}

Error Refused(const std::string& what, cairo_status_t status) {
  // Only a lack of memory has an errno value here; other refusals carry code 0 and are told apart
  // by their text.
  return Error{"cairo refused " + what + ": " + cairo_status_to_string(status),
               status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : 0};
}

Result<Surface> Checked(cairo_surface_t* created, cairo_format_t format,
                        int width, int height) {
  // Adopted before the status is read, so the handle also owns an object that is in error.
  Surface surface = Surface::Adopt(created);
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status == CAIRO_STATUS_SUCCESS) return surface;
  return Refused(std::string("a ") + std::to_string(width) + "x" +
                     std::to_string(height) + " " + FormatName(format) +
                     " surface",
                 status);
}

}  // namespace

Result<Surface> CreateImageSurface(cairo_format_t format, int width,
                                   int height) {
  return Checked(cairo_image_surface_create(format, width, height), format,
                 width, height);
}

Result<Surface> CreateImageSurface(unsigned char* data, cairo_format_t format,
                                   int width, int height, int stride) {
  return Checked(
      cairo_image_surface_create_for_data(data, format, width, height, stride),
      format, width, height);
}

Result<Context> CreateContext(cairo_surface_t* target) {
  Context context = Context::Adopt(cairo_create(target));
  const cairo_status_t status = cairo_status(context.get());
  if (status == CAIRO_STATUS_SUCCESS) return context;
  std::string what = "a context to draw on";
  // The size can be asked of image surfaces only, and a null target has no type to ask for.
  if (target != nullptr &&
      cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
    what += " a " + std::to_string(cairo_image_surface_get_width(target)) +
            "x" + std::to_string(cairo_image_surface_get_height(target)) +
            " surface";
  } else {
    what += " its surface";
  }
  return Refused(what, status);
}

void SetColour(cairo_t* cr, Rgb colour) {
  // Cairo takes channels from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0,
                       colour.blue / 255.0);
}

}  // namespace mozaru::platform
