// A window for a window host that is an image in memory, for tests and
// benchmarks that run the saver form as its windows do, without a display.
#ifndef MOZARU_TESTS_SUPPORT_IMAGE_WINDOW_H_
#define MOZARU_TESTS_SUPPORT_IMAGE_WINDOW_H_

#include <vector>

#include "base/geometry.h"
#include "platform/cairo_ref.h"
#include "platform/host_window.h"

namespace mozaru::test {

// What its host paints stays in the image; what a test scribbles over it
// and exposes must be painted again.
class ImageWindow : public platform::HostWindow {
 public:
  ImageWindow(int width, int height);

  int width() const override {
    return cairo_image_surface_get_width(screen_.get());
  }
  int height() const override {
    return cairo_image_surface_get_height(screen_.get());
  }
  // Shown already, as a window a module is lent: exposed whole at once.
  void Show() override;
  void Paint(const std::vector<Rect>& areas, const Draw& draw) override;

  // Another window lay over `area` and is gone.
  void Uncover(const Rect& area);
  const platform::Surface& screen() const { return screen_; }

 private:
  platform::Surface screen_;
};

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_IMAGE_WINDOW_H_
