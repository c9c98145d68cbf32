#include "tests/support/image_window.h"

#include <cairomm/context.h>

namespace mozaru::test {

ImageWindow::ImageWindow(int width, int height)
    : screen_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width, height)) {
}

void ImageWindow::Show() { events()->Exposed({{0, 0, width(), height()}}); }

void ImageWindow::Paint(const std::vector<Rect>& areas, const Draw& draw) {
  auto cr = Cairo::Context::create(screen_);
  for (const Rect& r : areas) cr->rectangle(r.left, r.top, r.width, r.height);
  cr->clip();
  draw(cr);
}

void ImageWindow::Uncover(const Rect& area) {
  auto cr = Cairo::Context::create(screen_);
  cr->set_source_rgb(1, 0, 0);
  cr->rectangle(area.left, area.top, area.width, area.height);
  cr->fill();
  events()->Exposed({area});
}

}  // namespace mozaru::test
