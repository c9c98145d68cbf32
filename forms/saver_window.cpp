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
          [&make_form, ppi = screen.pixels_per_inch](int width, int height,
                                                     std::function<void()> wake)
              -> std::unique_ptr<platform::HostedForm> {
            return make_form(ComputeLayout(width, height, ppi),
                             std::move(wake));
          },
          std::move(on_closed)) {}

}  // namespace mozaru
