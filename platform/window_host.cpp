#include "platform/window_host.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/guarded.h"

namespace mozaru::platform {
namespace {

// The focus passes from one of the saver's windows to another through a
// moment where none has it (a leave, then an enter); the window system
// sends both together, so what is still true this long after a change is
// where the focus went.
constexpr unsigned kFocusSettleMs = 300;

}  // namespace

Result<std::unique_ptr<WindowHost>> WindowHost::Create(
    HostWindow& window, FormFactory make_form, std::function<void()> on_closed,
    LayoutDiffers layout_differs) {
  std::unique_ptr<WindowHost> host(new WindowHost(window, std::move(make_form),
                                                  std::move(on_closed),
                                                  std::move(layout_differs)));
  // Pictures are read while the window serves its events, so that a click
  // or a close request ends the saver at once even then.
  MOZARU_TRY_ASSIGN(host->woken_,
                    Wakeup::Create([raw = host.get()] { raw->OnWoken(); }));
  host->window_.set_events(host.get());
  host->MakeForm();
  return host;
}

WindowHost::WindowHost(HostWindow& window, FormFactory make_form,
                       std::function<void()> on_closed,
                       LayoutDiffers layout_differs)
    : window_(window),
      make_form_(std::move(make_form)),
      on_closed_(std::move(on_closed)),
      layout_differs_(std::move(layout_differs)),
      draw_([this](cairo_t* cr) { Draw(cr); }),
      width_(window.width()),
      height_(window.height()) {}

WindowHost::~WindowHost() {
  // Before the dispatcher that its reading tells goes; a host that failed
  // to start has no form.
  if (bands_) bands_->Abandon();
  timer_.reset();
  RemoveIdle();
  RemoveFocusSettle();
  window_.set_events(nullptr);
}

void WindowHost::MakeForm() {
  if (bands_) bands_->Abandon();
  form_ = make_form_(width_, height_, [this] { woken_->Wake(); });
  bands_ = form_->band_source();
  if (bands_) bands_->PaintedScaled(!PixelForPixel());
  // A new form is painted whole once it shows.
  form_->TakeDamage();
}

void WindowHost::Show() {
  if (show_asked_) return;
  show_asked_ = true;
  // At once: a picture that comes band by band is painted as it comes.
  window_.Show();
  if (!Waiting()) StartTicking();
}

void WindowHost::StartTicking() {
  // The step ticks count from the first frame, as the grace before a
  // pointer move ends the saver does.
  timer_ = std::make_unique<StepTimer>(
      static_cast<unsigned>(form_->interval_ms()),
      [this](int quiet_passed) { return Tick(quiet_passed); },
      [this] { return form_->QuietTicks(); });
  // What the first puzzle left for later is done as soon as nothing else
  // waits (normally right after the first frame), while it is still warm.
  idle_ = g_idle_add(
      [](void* self) -> int {
        auto* host = static_cast<WindowHost*>(self);
        host->idle_ = 0;
        Guarded([host] { host->form_->Idle(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowHost::RemoveIdle() {
  if (idle_ != 0) g_source_remove(std::exchange(idle_, 0));
}

void WindowHost::OnWoken() {
  if (closing_ || !bands_) return;
  const bool arrived = bands_->Arrived();
  // A picture that could not be read brings another, repainted whole.
  GatherDamage();
  PaintPending();
  if (arrived && show_asked_ && !timer_) StartTicking();
}

void WindowHost::Close() {
  window_.Close();
  if (closing_) return;
  closing_ = true;
  if (timer_) timer_->Stop();
  RemoveIdle();
  RemoveFocusSettle();
  if (bands_) bands_->Abandon();
  pending_.clear();
  on_closed_();
}

bool WindowHost::Tick(int quiet_passed) {
  if (closing_) return false;
  // A new shape of window gets its new layout here rather than at every
  // step of an interactive resize.
  if (relayout_due_) {
    relayout_due_ = false;
    MakeForm();
    pending_ = Whole();
    PaintPending();
    return true;
  }
  // Ticks that change nothing on the screen passed in the timer's wait.
  for (int i = 0; i < quiet_passed; ++i) form_->Tick();
  form_->Tick();
  RefreshDamage();
  return true;
}

void WindowHost::RefreshDamage() {
  const std::vector<Rect> areas = WindowAreas(form_->TakeDamage());
  if (areas.empty()) return;
  if (!viewable_ || Waiting() || !pending_.empty()) {
    AddPending(areas);
    PaintPending();
    return;
  }
  // What the form can paint now goes in the window's next frame; the rest
  // band by band as the picture is read again.
  std::vector<Rect> now;
  for (const Rect& area : areas) {
    (CanPaint(area) ? now : pending_).push_back(area);
  }
  if (!now.empty()) window_.Refresh(now, draw_);
  PaintPending();
}

void WindowHost::GatherDamage() {
  const std::vector<Rect> areas = WindowAreas(form_->TakeDamage());
  AddPending(areas);
}

void WindowHost::AddPending(const std::vector<Rect>& areas) {
  if (areas.empty()) return;
  pending_.insert(pending_.end(), areas.begin(), areas.end());
  pending_ = Coalesce(std::move(pending_));
}

void WindowHost::PaintPending() {
  if (!viewable_) return;
  if (Waiting()) {
    PaintBand();
    return;
  }
  if (pending_.empty()) return;
  std::vector<Rect> now;
  std::vector<Rect> later;
  for (const Rect& area : pending_) {
    (CanPaint(area) ? now : later).push_back(area);
  }
  pending_ = std::move(later);
  if (!now.empty()) window_.Paint(now, draw_);
  if (pending_.empty()) return;
  // Only a band source keeps part of the picture: without one, all of it
  // was paintable.
  bands_->ReadAgain();
  GatherDamage();
  if (Waiting()) PaintBand();
}

void WindowHost::PaintBand() {
  // Bands come only while the form is painted pixel for pixel: its rows
  // are the window's.
  const std::optional<Rect> band = bands_->Band();
  if (!band) return;
  std::vector<Rect> here;
  std::vector<Rect> rest;
  for (const Rect& area : pending_) {
    const Rect part = area.Intersect(*band);
    if (!part.Empty()) here.push_back(part);
    for (const Rect& outside : Subtract(area, *band)) rest.push_back(outside);
  }
  pending_ = std::move(rest);
  if (!here.empty()) window_.Paint(here, draw_);
  bands_->BandPainted();
  // The next band, once the events that wait have been served.
  woken_->Wake();
}

void WindowHost::Exposed(const std::vector<Rect>& areas) {
  if (closing_ || areas.empty()) return;
  viewable_ = true;
  // A paint of the whole window (its first exposure above all) shows all
  // the form has changed: nothing of it is painted again at the next tick.
  const Rect whole{0, 0, width_, height_};
  for (const Rect& area : areas) {
    if (area.Intersect(whole) == whole) {
      form_->TakeDamage();
      break;
    }
  }
  AddPending(areas);
  PaintPending();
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
  if (bands_) bands_->PaintedScaled(!PixelForPixel());
  form_->TakeDamage();
  pending_ = Whole();
  PaintPending();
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

void WindowHost::FocusChanged(bool ours) {
  if (closing_) return;
  form_->FocusChanged(ours);
  if (!form_->FocusGone()) {
    RemoveFocusSettle();
  } else if (focus_settle_ == 0) {
    focus_settle_ =
        g_timeout_add(kFocusSettleMs, &WindowHost::OnFocusSettled, this);
  }
}

int WindowHost::OnFocusSettled(void* self) {
  auto* host = static_cast<WindowHost*>(self);
  host->focus_settle_ = 0;
  Guarded([host] {
    if (host->form_->FocusGone()) host->Close();
  });
  return G_SOURCE_REMOVE;
}

void WindowHost::RemoveFocusSettle() {
  if (focus_settle_ != 0) g_source_remove(std::exchange(focus_settle_, 0));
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

bool WindowHost::PixelForPixel() const {
  return !Scaled() && !window_.PaintsMoreThanAsked();
}

std::vector<Rect> WindowHost::Whole() const {
  return {Rect{0, 0, width_, height_}};
}

Rect WindowHost::FormArea(double x1, double y1, double x2, double y2) const {
  if (!Scaled()) {
    const int left = static_cast<int>(x1);
    const int top = static_cast<int>(y1);
    return {left, top, static_cast<int>(x2 + 0.999) - left,
            static_cast<int>(y2 + 0.999) - top};
  }
  // One pixel wider on each side for the smoothing of a scaled picture,
  // which reaches into the neighbouring pixel.
  const double sx = static_cast<double>(width_) / form_->width();
  const double sy = static_cast<double>(height_) / form_->height();
  const int left = static_cast<int>(std::floor(x1 / sx)) - 1;
  const int top = static_cast<int>(std::floor(y1 / sy)) - 1;
  return {left, top, static_cast<int>(std::ceil(x2 / sx)) + 1 - left,
          static_cast<int>(std::ceil(y2 / sy)) + 1 - top};
}

void WindowHost::Draw(cairo_t* cr) const {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const Rect area = FormArea(x1, y1, x2, y2);
  if (Scaled()) {
    cairo_scale(cr, static_cast<double>(width_) / form_->width(),
                static_cast<double>(height_) / form_->height());
  }
  form_->Paint(cr, area);
}

std::vector<Rect> WindowHost::WindowAreas(const Damage& damage) const {
  if (damage.full) return Whole();
  // Neighbours are joined only where the form can paint what the join
  // takes in besides them: it may keep only part of its picture.
  const auto paintable = [this](const Rect& area) { return CanPaint(area); };
  if (!Scaled()) return Coalesce(damage.rects, paintable);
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
  return Coalesce(std::move(areas), paintable);
}

bool WindowHost::Waiting() const { return bands_ && bands_->Waiting(); }

bool WindowHost::CanPaint(const Rect& area) const {
  if (!bands_) return true;
  return bands_->CanPaint(
      FormArea(area.left, area.top, area.right(), area.bottom()));
}

}  // namespace mozaru::platform
