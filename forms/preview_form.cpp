/*
 * Decodes a JPEG built into the program once, at construction, and stretches it over the child
 * window at each paint, with black as the fallback.
 */
#include "forms/preview_form.h"

#include <cstddef>
#include <utility>

#include "platform/jpeg.h"

namespace mozaru::embedded {
extern const unsigned char preview_jpg[];
extern const std::size_t preview_jpg_size;
}  // namespace mozaru::embedded

namespace mozaru {
namespace {

constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;

}  // namespace

Result<std::unique_ptr<TPrvForm>> TPrvForm::Create(
    int32_t host, std::function<void()> on_closed) {
  std::unique_ptr<TPrvForm> form(new TPrvForm());
  // The callback's raw pointer stays good after the return, since moving the unique_ptr does not
  // move the form.
  MOZARU_TRY_ASSIGN(form->window_, platform::ChildWindow::Open(
                                       host,
                                       [form = form.get()](
                                           cairo_t* cr, int width, int height) {
                                         form->Paint(cr, width, height);
                                       },
                                       std::move(on_closed)));
  return form;
}

TPrvForm::TPrvForm() {
  Result<platform::JpegPicture> picture = platform::DecodeJpegMemory(
      embedded::preview_jpg, embedded::preview_jpg_size, kPictureWidth,
      kPictureHeight);
  // A failed decode does not fail Create: picture_ stays null and Paint fills with black.
  if (picture) picture_ = picture->surface;
}

void TPrvForm::Paint(cairo_t* cr, int width, int height) const {
  if (picture_ && width > 0 && height > 0) {
    // Stretched in each direction, proportions not kept.
    cairo_scale(cr,
                static_cast<double>(width) /
                    cairo_image_surface_get_width(picture_.get()),
                static_cast<double>(height) /
                    cairo_image_surface_get_height(picture_.get()));
    // Must follow cairo_scale, as cairo fixes a source to the matrix in force when it is set; a
    // 400 by 300 surface in a 200 by 150 window is drawn at 0.5 each way.
    cairo_set_source_surface(cr, picture_.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  } else {
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  cairo_paint(cr);
}

}  // namespace mozaru
