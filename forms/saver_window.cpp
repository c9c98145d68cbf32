#include "forms/saver_window.h"

#include <memory>
#include <utility>

namespace mozaru {

SaverWindow::SaverWindow(const platform::Screen& screen,
                         const SaverFormFactory& make_form,
                         std::function<void()> on_closed)
    : window_(screen),
      host_(
          window_,
          [&make_form, ppi = screen.pixels_per_inch, scale = screen.scale](
              int width, int height, std::function<void()> wake)
              -> std::unique_ptr<platform::HostedForm> {
            // The window's size is in device pixels.
            return make_form(
                ComputeLayout(ScreenShape{width, height, ppi, scale}),
                std::move(wake));
          },
          std::move(on_closed)) {}

}  // namespace mozaru
