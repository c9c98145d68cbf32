#include "forms/preview_form.h"

#include <cairomm/context.h>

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
  Result<std::unique_ptr<platform::ChildWindow>> window =
      platform::ChildWindow::Open(
          host,
          [form = form.get()](const Cairo::RefPtr<Cairo::Context>& cr,
                              int width,
                              int height) { form->Paint(cr, width, height); },
          std::move(on_closed));
  if (!window) return window.error();
  form->window_ = std::move(*window);
  return form;
}

TPrvForm::TPrvForm() {
  Result<platform::JpegPicture> picture = platform::DecodeJpegMemory(
      embedded::preview_jpg, embedded::preview_jpg_size, kPictureWidth,
      kPictureHeight);
  if (picture) picture_ = picture->surface;
}

void TPrvForm::Paint(const Cairo::RefPtr<Cairo::Context>& cr, int width,
                     int height) const {
  if (picture_ && width > 0 && height > 0) {
    // Stretched in each direction, proportions not kept.
    cr->scale(static_cast<double>(width) / picture_->get_width(),
              static_cast<double>(height) / picture_->get_height());
    cr->set_source(picture_, 0, 0);
    auto pattern =
        Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source());
    if (pattern) pattern->set_filter(Cairo::FILTER_GOOD);
  } else {
    cr->set_source_rgb(0, 0, 0);
  }
  cr->paint();
}

}  // namespace mozaru
