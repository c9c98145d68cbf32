// A window for a window host that is an image in memory, for tests and
// benchmarks that run the saver form as its windows do, without a display.
#ifndef MOZARU_TESTS_SUPPORT_IMAGE_WINDOW_H_
#define MOZARU_TESTS_SUPPORT_IMAGE_WINDOW_H_

#include <cairomm/surface.h>

#include <vector>

#include "base/geometry.h"
#include "platform/host_window.h"

namespace mozaru::test {

// What its host paints stays in the image; what a test scribbles over it
// and exposes must be painted again.
class ImageWindow : public platform::HostWindow {
 public:
  ImageWindow(int width, int height);

  int width() const override { return screen_->get_width(); }
  int height() const override { return screen_->get_height(); }
  // Shown already, as a window a module is lent: exposed whole at once.
  void Show() override;
  void Paint(const std::vector<Rect>& areas, const Draw& draw) override;

  // Another window lay over `area` and is gone.
  void Uncover(const Rect& area);
  const Cairo::RefPtr<Cairo::ImageSurface>& screen() const { return screen_; }

 private:
  Cairo::RefPtr<Cairo::ImageSurface> screen_;
};

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_IMAGE_WINDOW_H_
