#include "forms/saver_window.h"

#include <utility>

namespace mozaru {

SaverWindow::SaverWindow(const platform::Screen& screen,
                         std::unique_ptr<TMozaruSaverForm> form,
                         std::function<void()> on_closed)
    : window_(screen), host_(window_, std::move(form), std::move(on_closed)) {}

}  // namespace mozaru
