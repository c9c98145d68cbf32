#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "platform/host_window.h"
#include "platform/hosted_form.h"
#include "platform/step_timer.h"

namespace mozaru::platform {

// Runs a form in a window, as a screen-saver host runs its modules: it
// owns the step timer and the ticks, turns what the form says changed into
// areas of the window, paints them through the window (scaled when the
// window's size is not the form's), and hands the form the pointer events
// to judge. The window system stays behind HostWindow.
class WindowHost : private HostWindow::Events {
 public:
  // For a window whose size a form follows: whether the form laid out for
  // one window size is laid out for another one differently, and how to
  // make it. A new form replaces the old one at the next tick; until then
  // the old one is stretched.
  struct Relayout {
    std::function<bool(int width, int height, int new_width, int new_height)>
        differs;
    std::function<std::unique_ptr<HostedForm>(int width, int height)> make;
  };

  // `on_closed` runs once the host has closed.
  WindowHost(HostWindow& window, std::unique_ptr<HostedForm> form,
             std::function<void()> on_closed, Relayout relayout = {});
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void Show();
  // A close request: from a signal, the window or the form's rules.
  void Close();

 private:
  void Exposed(const std::vector<Rect>& areas) override;
  void Resized(int width, int height) override;
  void ButtonPressed(int x, int y, bool on_form) override;
  void PointerMoved(int x, int y, bool on_form) override;
  void CloseRequested() override { Close(); }

  bool Tick(int quiet_passed);
  void Draw(const Cairo::RefPtr<Cairo::Context>& cr) const;
  // The form's damage as areas of the window, joined where they touch.
  std::vector<Rect> WindowAreas(const Damage& damage) const;
  std::vector<Rect> Whole() const;
  void StartClock();

  HostWindow& window_;
  std::unique_ptr<HostedForm> form_;
  std::function<void()> on_closed_;
  Relayout relayout_;
  HostWindow::Draw draw_;
  std::unique_ptr<StepTimer> timer_;
  sigc::connection idle_;  // work left from the first puzzle's start
  int width_;
  int height_;
  bool relayout_due_ = false;
  bool closing_ = false;
};

}  // namespace mozaru::platform
