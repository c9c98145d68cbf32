#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "forms/saver_form.h"
#include "platform/gtk/display.h"
#include "platform/gtk/screen_window.h"
#include "platform/window_host.h"

namespace mozaru {

// How the saver uses the monitors.
struct ScreenChoice {
  // A puzzle on every monitor, each laid out for its own; else one on the
  // primary monitor and the others covered in black.
  bool every_screen = false;
  // The design scaled to fill each screen as it fills one of 800 x 600.
  bool fit = false;
};

// Saver mode: the saver form full screen on one monitor, the others
// covered in black (or each showing a form of its own), the keyboard and
// the pointer held while it shows. A window host runs each form; which
// mouse events end the saver is the form's decision, and the saver ends on
// every monitor at once.
class SaverWindow {
 public:
  // `make_form` makes a form for each screen's layout; `on_closed` runs
  // once the saver has closed (hidden its windows and given the input back).
  // Fails when a screen's window cannot be hosted.
  static Result<std::unique_ptr<SaverWindow>> Create(
      const platform::Screen& screen, ScreenChoice choice,
      const SaverFormFactory& make_form, std::function<void()> on_closed);

  // Shows the saver; each screen's form shows once its first picture is
  // read.
  void Show();
  // A close request: from a signal, the window manager or a form's rules.
  void Close();

 private:
  SaverWindow(const SaverFormFactory& make_form,
              std::function<void()> on_closed);

  struct Puzzle {
    std::unique_ptr<platform::ScreenWindow> window;
    std::unique_ptr<platform::WindowHost> host;  // uses the window
  };
  Status Add(const platform::Screen& screen, platform::ScreenWindow::Role role,
             bool fit);
  void Closed();

  SaverFormFactory make_form_;
  std::vector<Puzzle> puzzles_;  // the main window's first
  std::function<void()> on_closed_;
  bool closing_ = false;
};

}  // namespace mozaru
