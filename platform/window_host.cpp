#include "platform/window_host.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mozaru::platform {

WindowHost::WindowHost(HostWindow& window, FormFactory make_form,
                       std::function<void()> on_closed,
                       LayoutDiffers layout_differs)
    : window_(window),
      make_form_(std::move(make_form)),
      on_closed_(std::move(on_closed)),
      layout_differs_(std::move(layout_differs)),
      draw_([this](const Cairo::RefPtr<Cairo::Context>& cr) { Draw(cr); }),
      width_(window.width()),
      height_(window.height()) {
  window_.set_events(this);
  // Pictures are read while the window serves its events, so that a click
  // or a close request ends the saver at once even then.
  woken_.connect(sigc::mem_fun(*this, &WindowHost::OnWoken));
  MakeForm();
}

WindowHost::~WindowHost() {
  // Before the dispatcher that its reading tells goes.
  form_->Abandon();
  timer_.reset();
  idle_.disconnect();
  window_.set_events(nullptr);
}

void WindowHost::MakeForm() {
  form_ = make_form_(width_, height_, [this] { woken_.emit(); });
  // A new form is painted whole once it shows.
  form_->TakeDamage();
}

void WindowHost::Show() {
  show_asked_ = true;
  if (!form_->Waiting()) Present();
}

void WindowHost::Present() {
  presented_ = true;
  window_.Show();
  // The step ticks count from the first frame, as the grace before a
  // pointer move ends the saver does.
  timer_ = std::make_unique<StepTimer>(
      static_cast<unsigned>(form_->interval_ms()),
      [this](int quiet_passed) { return Tick(quiet_passed); },
      [this] { return form_->QuietTicks(); });
  // What the first puzzle left for later is done as soon as nothing else
  // waits (normally right after the first frame), while it is still warm.
  idle_ = Glib::signal_idle().connect([this] {
    form_->Idle();
    return false;
  });
}

void WindowHost::OnWoken() {
  if (closing_ || !form_->Arrived()) return;
  if (presented_) {
    RefreshDamage();
  } else if (show_asked_) {
    Present();
  }
}

void WindowHost::Close() {
  window_.Close();
  if (closing_) return;
  closing_ = true;
  if (timer_) timer_->Stop();
  idle_.disconnect();
  form_->Abandon();
  on_closed_();
}

bool WindowHost::Tick(int quiet_passed) {
  if (closing_) return false;
  // A new shape of window gets its new layout here rather than at every
  // step of an interactive resize.
  if (relayout_due_) {
    relayout_due_ = false;
    MakeForm();
    if (!form_->Waiting()) window_.Refresh(Whole(), draw_);
    return true;
  }
  // Ticks that change nothing on the screen passed in the timer's wait.
  for (int i = 0; i < quiet_passed; ++i) form_->Tick();
  form_->Tick();
  RefreshDamage();
  return true;
}

void WindowHost::RefreshDamage() {
  // While the form waits the window keeps what it shows; the form is
  // painted once what it waits for is there.
  if (form_->Waiting()) return;
  const std::vector<Rect> areas = WindowAreas(form_->TakeDamage());
  if (!areas.empty()) window_.Refresh(areas, draw_);
}

void WindowHost::Exposed(const std::vector<Rect>& areas) {
  if (closing_ || form_->Waiting() || areas.empty()) return;
  // A paint of the whole window (its first exposure above all) shows all
  // the form has changed: nothing of it is painted again at the next tick.
  const Rect whole{0, 0, width_, height_};
  for (const Rect& area : areas) {
    if (area.Intersect(whole) == whole) {
      form_->TakeDamage();
      break;
    }
  }
  window_.Paint(areas, draw_);
}

void WindowHost::Resized(int width, int height) {
  if (closing_ || (width == width_ && height == height_)) return;
  const bool differs =
      layout_differs_ && layout_differs_(width_, height_, width, height);
  width_ = width;
  height_ = height;
  if (differs) {
    relayout_due_ = true;
    // Not left stretched through a pause.
    if (timer_) timer_->Hurry();
  }
  if (!form_->Waiting()) window_.Paint(Whole(), draw_);
}

void WindowHost::ButtonPressed(int x, int y, bool on_form) {
  if (on_form ? form_->ButtonPressed(FormX(x), FormY(y))
              : form_->ButtonPressedOutside()) {
    Close();
  }
}

void WindowHost::PointerMoved(int x, int y, bool on_form) {
  if (on_form ? form_->PointerMoved(FormX(x), FormY(y))
              : form_->PointerMovedOutside()) {
    Close();
  }
}

int WindowHost::FormX(int x) const {
  return x * form_->width() / std::max(width_, 1);
}

int WindowHost::FormY(int y) const {
  return y * form_->height() / std::max(height_, 1);
}

bool WindowHost::Scaled() const {
  return width_ != form_->width() || height_ != form_->height();
}

std::vector<Rect> WindowHost::Whole() const {
  return {Rect{0, 0, width_, height_}};
}

void WindowHost::Draw(const Cairo::RefPtr<Cairo::Context>& cr) const {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  if (!Scaled()) {
    const int left = static_cast<int>(x1);
    const int top = static_cast<int>(y1);
    form_->Paint(cr, Rect{left, top, static_cast<int>(x2 + 0.999) - left,
                          static_cast<int>(y2 + 0.999) - top});
    return;
  }
  // The form's area under the clip, one pixel wider on each side for the
  // smoothing of a scaled picture, which reaches into the neighbouring
  // pixel.
  const double sx = static_cast<double>(width_) / form_->width();
  const double sy = static_cast<double>(height_) / form_->height();
  const int left = static_cast<int>(std::floor(x1 / sx)) - 1;
  const int top = static_cast<int>(std::floor(y1 / sy)) - 1;
  const Rect area{left, top, static_cast<int>(std::ceil(x2 / sx)) + 1 - left,
                  static_cast<int>(std::ceil(y2 / sy)) + 1 - top};
  cr->scale(sx, sy);
  form_->Paint(cr, area);
}

std::vector<Rect> WindowHost::WindowAreas(const Damage& damage) const {
  if (damage.full) return Whole();
  if (!Scaled()) return Coalesce(damage.rects);
  const double sx = static_cast<double>(width_) / form_->width();
  const double sy = static_cast<double>(height_) / form_->height();
  // Outward to whole pixels, and one more for the smoothing.
  std::vector<Rect> areas;
  for (const Rect& r : damage.rects) {
    const int left = static_cast<int>(std::floor(r.left * sx)) - 1;
    const int top = static_cast<int>(std::floor(r.top * sy)) - 1;
    const int right = static_cast<int>(std::ceil(r.right() * sx)) + 1;
    const int bottom = static_cast<int>(std::ceil(r.bottom() * sy)) + 1;
    areas.push_back({left, top, right - left, bottom - top});
  }
  return Coalesce(std::move(areas));
}

}  // namespace mozaru::platform
