#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "platform/host_window.h"
#include "platform/hosted_form.h"
#include "platform/step_timer.h"
#include "platform/wakeup.h"

namespace mozaru::platform {

// Runs a form in a window, as a screen-saver host runs its modules: it
// makes the form for the window's size, owns the step timer and the ticks,
// turns what the form says changed into areas of the window, paints them
// through the window (scaled when the window's size is not the form's),
// and hands the form the pointer events to judge. The window system stays
// behind HostWindow.
class WindowHost final : private HostWindow::Events {
 public:
  // Makes the form for a window of width x height. `wake` may be called
  // from any thread, when something the form waits for is read.
  using FormFactory = std::function<std::unique_ptr<HostedForm>(
      int width, int height, std::function<void()> wake)>;
  // For a window whose size a form follows: whether a form made for one
  // window size is laid out differently for another. A new form replaces
  // the old one at the next tick; until then the old one is stretched.
  using LayoutDiffers =
      std::function<bool(int width, int height, int new_width, int new_height)>;

  // `on_closed` runs once the host has closed. Fails when the host cannot
  // be woken from the reading thread.
  static Result<std::unique_ptr<WindowHost>> Create(
      HostWindow& window, FormFactory make_form,
      std::function<void()> on_closed, LayoutDiffers layout_differs = {});
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Shows the window; the ticks count from the form's first frame, once it
  // has what it waits for.
  void Show();
  // A close request: from a signal, the window or the form's rules.
  void Close();

 private:
  WindowHost(HostWindow& window, FormFactory make_form,
             std::function<void()> on_closed, LayoutDiffers layout_differs);

  void Exposed(const std::vector<Rect>& areas) override;
  void Resized(int width, int height) override;
  void ButtonPressed(int x, int y, bool on_form) override;
  void PointerMoved(int x, int y, bool on_form) override;
  void CloseRequested() override { Close(); }
  void FocusChanged(bool ours) override;
  static int OnFocusSettled(void* self);

  void MakeForm();
  void StartTicking();
  void OnWoken();
  bool Tick(int quiet_passed);
  // Brings what the form says changed onto the window.
  void RefreshDamage();
  // Adds what the form says changed to what is to be repainted.
  void GatherDamage();
  void AddPending(const std::vector<Rect>& areas);
  // Paints what is to be repainted as far as the form can now: all of it,
  // or the part in the band it holds; for the rest it reads its picture
  // again.
  void PaintPending();
  void PaintBand();
  void Draw(cairo_t* cr) const;
  bool Scaled() const;
  bool PixelForPixel() const;
  // Whether the form waits for its picture (see BandSource::Waiting).
  bool Waiting() const;
  // Whether the form can paint the window's `area` now.
  bool CanPaint(const Rect& area) const;
  // The form's area under the window's x1 <= x < x2, y1 <= y < y2.
  Rect FormArea(double x1, double y1, double x2, double y2) const;
  // A point of the window in the form's coordinates.
  int FormX(int x) const;
  int FormY(int y) const;
  // The form's damage as areas of the window, joined where they touch.
  std::vector<Rect> WindowAreas(const Damage& damage) const;
  std::vector<Rect> Whole() const;

  HostWindow& window_;
  FormFactory make_form_;
  std::function<void()> on_closed_;
  LayoutDiffers layout_differs_;
  HostWindow::Draw draw_;
  std::unique_ptr<Wakeup> woken_;
  std::unique_ptr<HostedForm> form_;
  BandSource* bands_ = nullptr;  // the form's, if it has one
  std::unique_ptr<StepTimer> timer_;
  // The GLib idle source that does what the first puzzle's start left.
  unsigned idle_ = 0;
  void RemoveIdle();
  // The GLib timeout after which a focus that left the saver's windows has
  // settled (see FocusChanged).
  unsigned focus_settle_ = 0;
  void RemoveFocusSettle();
  // What is to be repainted once the form can, in window coordinates.
  std::vector<Rect> pending_;
  int width_;
  int height_;
  bool show_asked_ = false;
  // Whether the window has been exposed: painting before then is lost.
  bool viewable_ = false;
  bool relayout_due_ = false;
  bool closing_ = false;
};

}  // namespace mozaru::platform
