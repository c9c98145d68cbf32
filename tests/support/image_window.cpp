/*
 * Stands in for a real window with an image surface: exposures are reported to the host's event
 * handler, and what the host paints through Paint lands in the image.
 */
#include "tests/support/image_window.h"

#include "platform/cairo_ref.h"

namespace mozaru::test {

ImageWindow::ImageWindow(int width, int height)
    : screen_(platform::CreateImageSurface(CAIRO_FORMAT_RGB24, width, height)
                  .value()) {}

void ImageWindow::Show() { events()->Exposed({{0, 0, width(), height()}}); }

void ImageWindow::Paint(const std::vector<Rect>& areas, const Draw& draw) {
  const platform::Context cr_owner =
      platform::CreateContext(screen_.get()).value();
  cairo_t* cr = cr_owner.get();
  for (const Rect& r : areas)
    cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  // The rectangles form one path, so drawing is confined to their union; with no areas, nothing is
  // painted.
  cairo_clip(cr);
  draw(cr);
}

void ImageWindow::Uncover(const Rect& area) {
  const platform::Context cr_owner =
      platform::CreateContext(screen_.get()).value();
  cairo_t* cr = cr_owner.get();
  // Red marks the uncovered part, so a spot that the host fails to repaint shows up in the image.
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, area.left, area.top, area.width, area.height);
  cairo_fill(cr);
  events()->Exposed({area});
}

}  // namespace mozaru::test
