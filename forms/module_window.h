#pragma once

#include <functional>
#include <memory>
#include <string>

#include "forms/saver_form.h"
#include "model/module_options.h"
#include "platform/window_host.h"
#include "platform/x11/x_connection.h"
#include "platform/x11/x_window.h"

namespace mozaru {

// The running saver drawn into an X window as an xscreensaver module: a
// window that a host lends it, the root window, or a window of its own
// (platform::XWindow). The window host ticks the form and repaints what
// changed; a window of a new shape gets a form laid out for it, and the
// module ends (via `on_closed`) when the window goes away.
class ModuleWindow {
 public:
  // Fails when the target names no window that can be drawn in. The form
  // is laid out for the connection's resolution and scale, and with `fit`
  // scaled to fill the window. `make_form` is called once at the start and
  // again when a new window size needs a new layout.
  static Result<std::unique_ptr<ModuleWindow>> Create(
      platform::XConnection& connection, const DrawTarget& target, bool fit,
      SaverFormFactory make_form, std::function<void()> on_closed);

 private:
  ModuleWindow(std::unique_ptr<platform::XWindow> window, int pixels_per_inch,
               int scale, bool fit, SaverFormFactory make_form);

  std::unique_ptr<platform::HostedForm> MakeForm(
      int width, int height, std::function<void()> wake) const;

  std::unique_ptr<platform::XWindow> window_;
  int pixels_per_inch_;
  int scale_;  // device pixels for each of the desktop's logical ones
  bool fit_;
  SaverFormFactory make_form_;
  std::unique_ptr<platform::WindowHost> host_;
};

}  // namespace mozaru
