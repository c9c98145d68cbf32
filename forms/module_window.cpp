#include "forms/module_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mozaru {
namespace {

// The smallest size the saver form is laid out at. Its frame, tiles and
// strips have fixed sizes, so a smaller window (a settings dialog's
// preview) shows a form laid out at a larger size of the same shape,
// scaled down.
constexpr int kMinimumFormWidth = 1024;
constexpr int kMinimumFormHeight = 720;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// At full-screen sizes the form is laid out at the window's own size, like
// the saver's. A smaller window gets the smallest layout of its shape that
// still holds the whole form. Sizes are device pixels, `scale` of them to a
// logical one.
Size FormSizeFor(int width, int height, int scale) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const int minimum_width = kMinimumFormWidth * scale;
  const int minimum_height = kMinimumFormHeight * scale;
  if (width >= minimum_width && height >= minimum_height) {
    return {width, height};
  }
  const double factor = std::max(static_cast<double>(minimum_width) / width,
                                 static_cast<double>(minimum_height) / height);
  return {
      std::max(minimum_width, static_cast<int>(std::lround(width * factor))),
      std::max(minimum_height, static_cast<int>(std::lround(height * factor)))};
}

platform::XWindow::Kind KindOf(DrawTargetKind kind) {
  switch (kind) {
    case DrawTargetKind::kWindow:
      return platform::XWindow::Kind::kLent;
    case DrawTargetKind::kRootWindow:
      return platform::XWindow::Kind::kRoot;
    case DrawTargetKind::kOwnWindow:
      break;
  }
  return platform::XWindow::Kind::kOwn;
}

}  // namespace

Result<std::unique_ptr<ModuleWindow>> ModuleWindow::Create(
    platform::XConnection& connection, const DrawTarget& target, bool fit,
    SaverFormFactory make_form, std::function<void()> on_closed) {
  // Xft.dpi is the user's own setting: one that rounds to no pixels per
  // inch is refused here rather than reaching the layout's invariant.
  if (connection.pixels_per_inch() <= 0) {
    return Error{"screen size and resolution must be positive"};
  }
  MOZARU_TRY_ASSIGN(
      std::unique_ptr<platform::XWindow> window,
      platform::XWindow::Open(connection, KindOf(target.kind), target.window));
  std::unique_ptr<ModuleWindow> module(
      new ModuleWindow(std::move(window), connection.pixels_per_inch(),
                       connection.scale(), fit, std::move(make_form)));
  // The picture reads while the window goes on serving its events: the host
  // may take the window away or stop the module meanwhile.
  const int scale = module->scale_;
  MOZARU_TRY_ASSIGN(
      module->host_,
      platform::WindowHost::Create(
          *module->window_,
          [raw = module.get()](int width, int height,
                               std::function<void()> wake) {
            return raw->MakeForm(width, height, std::move(wake));
          },
          std::move(on_closed),
          [scale](int width, int height, int new_width, int new_height) {
            return !(FormSizeFor(width, height, scale) ==
                     FormSizeFor(new_width, new_height, scale));
          }));
  // A window of our own shows once the form has its picture, and its
  // exposure paints it; a lent one is painted then.
  module->host_->Show();
  return module;
}

ModuleWindow::ModuleWindow(std::unique_ptr<platform::XWindow> window,
                           int pixels_per_inch, int scale, bool fit,
                           SaverFormFactory make_form)
    : window_(std::move(window)),
      pixels_per_inch_(pixels_per_inch),
      scale_(scale),
      fit_(fit),
      make_form_(std::move(make_form)) {}

std::unique_ptr<platform::HostedForm> ModuleWindow::MakeForm(
    int width, int height, std::function<void()> wake) const {
  const Size size = FormSizeFor(width, height, scale_);
  return make_form_(ComputeLayout(ScreenShape{size.width, size.height,
                                              pixels_per_inch_, scale_, fit_}),
                    std::move(wake));
}

}  // namespace mozaru
