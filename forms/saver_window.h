#pragma once

#include <functional>

#include "forms/saver_form.h"
#include "platform/gtk/display.h"
#include "platform/gtk/screen_window.h"
#include "platform/window_host.h"

namespace mozaru {

// Saver mode: the saver form full screen on one monitor, the others
// covered in black, the keyboard and the pointer held while it shows. The
// window host runs the form; which mouse events end the saver is the
// form's decision.
class SaverWindow {
 public:
  // `make_form` makes the form for the screen's layout; `on_closed` runs
  // once the saver has closed (hidden its windows and given the input back).
  SaverWindow(const platform::Screen& screen, const SaverFormFactory& make_form,
              std::function<void()> on_closed);

  // Shows the saver as soon as its first picture is read.
  void Show() { host_.Show(); }
  // A close request: from a signal, the window manager or the form's rules.
  void Close() { host_.Close(); }

 private:
  platform::ScreenWindow window_;
  platform::WindowHost host_;  // after the window, which it uses
};

}  // namespace mozaru
