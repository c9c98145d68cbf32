#include "platform/gtk/screen_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gtk/message_box.h"
#include "platform/guarded.h"

namespace mozaru::platform {
namespace {

// How long the form's window waits for the covers' first frames at most:
// a compositor may hold back the frames of a window it does not show yet.
constexpr guint kCoversLateMs = 2000;

// GDK reports a double click as two plain presses plus a GDK_2BUTTON_PRESS, so the host hears of
// three presses.
bool IsButtonPress(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS ||
         type == GDK_3BUTTON_PRESS;
}

}  // namespace

ScreenWindow::ScreenWindow(const Screen& screen, Role role)
    : role_(role),
      monitor_(screen.monitor),
      bounds_(screen.bounds),
      scale_(std::max(screen.scale, 1)) {
  // A window manager keeps a second full-screen window of one client on
  // the focused monitor: on X11 the windows beside the main one place
  // themselves, as the covers do.
  window_ = NewScreenWindow(role == Role::kBeside && DisplayIsX11()
                                ? GDK_WINDOW_TEMP
                                : GDK_WINDOW_TOPLEVEL,
                            bounds_);
  blank_cursor_ = gdk_cursor_new_for_display(gdk_window_get_display(window_),
                                             GDK_BLANK_CURSOR);
  if (DisplayIsX11()) {
    GdkVisual* visual = gdk_window_get_visual(window_);
    painter_ = XBandPainter::Create(GDK_WINDOW_XDISPLAY(window_),
                                    GDK_WINDOW_XID(window_),
                                    gdk_x11_visual_get_xvisual(visual),
                                    gdk_visual_get_depth(visual), width());
  }
  Place();
  if (!DisplayIsX11()) {
    frames_ = std::make_unique<FrameWatch>(window_, [this] {
      if (!closing_) gdk_window_invalidate_rect(window_, nullptr, FALSE);
    });
  }
  if (Windows().empty()) SetEventHandler(&ScreenWindow::HandleEvent, nullptr);
  Windows().push_back(this);
  GdkDisplay* display = gdk_display_get_default();
  monitor_added_ = g_signal_connect(display, "monitor-added",
                                    G_CALLBACK(&OnMonitorAdded), this);
  monitor_removed_ = g_signal_connect(display, "monitor-removed",
                                      G_CALLBACK(&OnMonitorRemoved), this);
}

ScreenWindow::~ScreenWindow() {
  grab_.Release();
  if (covers_late_ != 0) g_source_remove(covers_late_);
  GdkDisplay* display = gdk_display_get_default();
  if (monitor_added_ != 0) g_signal_handler_disconnect(display, monitor_added_);
  if (monitor_removed_ != 0) {
    g_signal_handler_disconnect(display, monitor_removed_);
  }
  std::erase(Windows(), this);
  Focused().erase(window_);
  for (const auto& [monitor, cover] : covers_) Focused().erase(cover->window());
  if (Windows().empty()) SetEventHandler(nullptr, nullptr);
  covers_.clear();
  painter_.reset();
  frames_.reset();
  gdk_window_destroy(window_);
  g_object_unref(blank_cursor_);
}

std::vector<ScreenWindow*>& ScreenWindow::Windows() {
  static std::vector<ScreenWindow*> windows;
  return windows;
}

std::set<GdkWindow*>& ScreenWindow::Focused() {
  static std::set<GdkWindow*> focused;
  return focused;
}

bool ScreenWindow::Owns(GdkWindow* window) const {
  if (window == window_) return true;
  for (const auto& [monitor, cover] : covers_) {
    if (cover->window() == window) return true;
  }
  return false;
}

void ScreenWindow::Place() {
  if (MonitorIndex(monitor_) >= 0) {
    FullScreenOn(window_, monitor_);
    return;
  }
  // Before the window is placed the monitor is always there; later it may
  // go, and the form moves to the one the saver would choose now. Its
  // layout stays the one it was made for.
  gdk_window_move_resize(window_, bounds_.left, bounds_.top, bounds_.width,
                         bounds_.height);
}

std::vector<Rect> ScreenWindow::DevicePixels(
    const cairo_region_t* region) const {
  std::vector<Rect> areas = RectsOf(region);
  for (Rect& area : areas) {
    area = {area.left * scale_, area.top * scale_, area.width * scale_,
            area.height * scale_};
  }
  return areas;
}

GdkRectangle ScreenWindow::WindowArea(const Rect& area) const {
  const int left = area.left / scale_;
  const int top = area.top / scale_;
  return {left, top, (area.right() + scale_ - 1) / scale_ - left,
          (area.bottom() + scale_ - 1) / scale_ - top};
}

void ScreenWindow::Show() {
  shown_ = true;
  SyncCovers();
  // An X server maps the covers, black from the start, before the form's
  // window, which is asked for after them. A Wayland compositor shows a
  // window once it has its first frame, which may come late (the
  // compositor is busy, the form's first picture keeps the program busy),
  // so the form's window waits for the covers' first frames.
  if (DisplayIsX11() || covers_.empty()) {
    ShowForm();
    return;
  }
  for (const auto& cover : covers_) WaitFor(*cover.second);
  covers_late_ =
      g_timeout_add(kCoversLateMs, &ScreenWindow::OnCoversLate, this);
}

void ScreenWindow::WaitFor(CoverWindow& cover) {
  cover.WhenPresented([this] {
    if (CoversPresented()) ShowForm();
  });
}

void ScreenWindow::ShowForm() {
  if (form_shown_ || closing_) return;
  form_shown_ = true;
  if (covers_late_ != 0) g_source_remove(std::exchange(covers_late_, 0));
  gdk_window_show(window_);
}

bool ScreenWindow::CoversPresented() const {
  return std::all_of(covers_.begin(), covers_.end(), [](const auto& cover) {
    return cover.second->presented();
  });
}

gboolean ScreenWindow::OnCoversLate(gpointer self) {
  auto* window = static_cast<ScreenWindow*>(self);
  window->covers_late_ = 0;
  Guarded([window] { window->ShowForm(); });
  return G_SOURCE_REMOVE;
}

void ScreenWindow::SyncCovers(GdkMonitor* removed) {
  std::vector<GdkMonitor*> monitors = Monitors();
  std::erase(monitors, removed);
  const bool own_gone =
      std::find(monitors.begin(), monitors.end(), monitor_) == monitors.end();
  if (role_ == Role::kBeside) {
    // Another monitor's puzzle goes with its monitor.
    if (own_gone) gdk_window_hide(window_);
    return;
  }
  for (GdkMonitor* monitor : uncovered_) std::erase(monitors, monitor);
  if (own_gone) {
    if (monitors.empty()) return;
    const Result<Screen> primary = PrimaryScreen();
    monitor_ = primary && primary->monitor != removed ? primary->monitor
                                                      : monitors.front();
    Place();
  }
  const size_t before = covers_.size();
  std::erase_if(covers_, [&](const auto& cover) {
    const bool gone =
        cover.first == monitor_ || std::find(monitors.begin(), monitors.end(),
                                             cover.first) == monitors.end();
    if (gone && Focused().erase(cover.second->window()) > 0 &&
        Focused().empty()) {
      TellFocus(false);
    }
    return gone;
  });
  // A cover that went may have been the last one the form's window waited
  // for.
  if (covers_.size() != before && shown_ && !form_shown_ && CoversPresented()) {
    ShowForm();
  }
  for (GdkMonitor* monitor : monitors) {
    if (monitor == monitor_) continue;
    auto [place, added] = covers_.try_emplace(monitor);
    if (added) {
      place->second = std::make_unique<CoverWindow>(monitor);
      if (covers_late_ != 0) WaitFor(*place->second);
      place->second->Show();
    } else {
      place->second->Place();
    }
  }
}

void ScreenWindow::OnMonitorAdded(GdkDisplay* /*display*/,
                                  GdkMonitor* /*monitor*/, gpointer self) {
  auto* window = static_cast<ScreenWindow*>(self);
  // Before Show there are no covers to update, and after Close a new one would appear over the
  // desktop.
  if (window->shown_ && !window->closing_) window->SyncCovers();
}

void ScreenWindow::OnMonitorRemoved(GdkDisplay* /*display*/,
                                    GdkMonitor* monitor, gpointer self) {
  auto* window = static_cast<ScreenWindow*>(self);
  if (window->shown_ && !window->closing_) window->SyncCovers(monitor);
}

void ScreenWindow::HandleEvent(GdkEvent* event, gpointer /*unused*/) {
  Guarded([&] {
    for (ScreenWindow* window : Windows()) {
      if (window->Owns(event->any.window)) {
        window->OnEvent(event);
        return;
      }
    }
    PassToToolkit(event);
  });
}

void ScreenWindow::OnEvent(GdkEvent* event) {
  GdkWindow* target = event->any.window;
  const bool on_form = target == window_;
  if (on_form && event->type == GDK_EXPOSE) {
    if (events() != nullptr) {
      events()->Exposed(DevicePixels(event->expose.region));
    }
    return;
  }
  if (on_form && event->type == GDK_MAP) {
    OnMapped();
    return;
  }
  CoverWindow* cover = nullptr;
  for (const auto& [monitor, each] : covers_) {
    if (each->window() == target) cover = each.get();
  }
  if (!on_form && cover == nullptr) {
    PassToToolkit(event);
    return;
  }
  if (cover != nullptr && event->type == GDK_EXPOSE) {
    cover->Paint(event->expose.region);
  } else if (events() == nullptr) {
    return;
  } else if (IsButtonPress(event->type)) {
    events()->ButtonPressed(static_cast<int>(event->button.x * scale_),
                            static_cast<int>(event->button.y * scale_),
                            on_form);
  } else if (event->type == GDK_MOTION_NOTIFY) {
    events()->PointerMoved(static_cast<int>(event->motion.x * scale_),
                           static_cast<int>(event->motion.y * scale_), on_form);
  } else if (event->type == GDK_DELETE) {
    events()->CloseRequested();
  } else if (event->type == GDK_FOCUS_CHANGE) {
    FocusChanged(target, event->focus_change.in != 0);
  }
}

void ScreenWindow::FocusChanged(GdkWindow* window, bool in) {
  // On X11 the saver holds the keyboard grab, which keeps keys from every
  // other window; where a window manager moves the focus meanwhile does not
  // matter there.
  if (DisplayIsX11()) return;
  std::set<GdkWindow*>& focused = Focused();
  const bool ours = !focused.empty();
  if (in) {
    focused.insert(window);
  } else {
    focused.erase(window);
  }
  if (focused.empty() == ours) TellFocus(!focused.empty());
}

void ScreenWindow::TellFocus(bool ours) {
  for (ScreenWindow* window : Windows()) {
    if (window->events() != nullptr) window->events()->FocusChanged(ours);
  }
}

void ScreenWindow::OnMapped() {
  // The saver takes the input focus and, on X11, once they can be grabbed,
  // the keyboard and the pointer: no key typed while it runs reaches a
  // window beneath, as none reaches the one that had the focus. A Wayland
  // grab would hold nothing but our own events (no client can hold the
  // seat), and would hand GDK's focus changes of every window of ours to
  // the form's; there the focus rule stands in for it.
  if (closing_ || grab_.held()) return;
  gdk_window_raise(window_);
  // The main window holds the input for all of them.
  if (role_ == Role::kBeside) return;
  gdk_window_focus(window_, GDK_CURRENT_TIME);
  if (DisplayIsX11()) grab_.Start(window_, blank_cursor_);
}

void ScreenWindow::Paint(const std::vector<Rect>& areas, const Draw& draw) {
  if (!painter_) {
    std::vector<Rect> outward;
    for (const Rect& area : areas) {
      const GdkRectangle r = WindowArea(area);
      outward.push_back({r.x, r.y, r.width, r.height});
    }
    cairo_region_t* region = RegionOf(outward);
    // GDK's frame is drawn in the window's own coordinates at its scale:
    // one device pixel is 1/scale of them. It takes in whole logical
    // pixels, which the form paints whole (see PaintsMoreThanAsked).
    DrawFrame(window_, region, [&](cairo_t* cr) {
      cairo_scale(cr, 1.0 / scale_, 1.0 / scale_);
      draw(cr);
    });
    cairo_region_destroy(region);
    // A frame drawn between the frame clock's own goes to the compositor
    // with the clock's next frame: one is asked for.
    gdk_frame_clock_request_phase(gdk_window_get_frame_clock(window_),
                                  GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    if (frames_) frames_->Painted();
    return;
  }
  // The X window has the monitor's device pixels.
  for (const Rect& area : areas) {
    painter_->Paint(area.Intersect(Rect{0, 0, width(), height()}), draw);
  }
  gdk_display_flush(gdk_window_get_display(window_));
}

void ScreenWindow::Refresh(const std::vector<Rect>& areas, const Draw& draw) {
  if (painter_) {
    Paint(areas, draw);
    return;
  }
  for (const Rect& rect : areas) {
    const GdkRectangle area = WindowArea(rect);
    gdk_window_invalidate_rect(window_, &area, FALSE);
  }
}

void ScreenWindow::Close() {
  // The pointer and the keyboard come back on every close request.
  grab_.Release();
  gdk_window_set_cursor(window_, nullptr);
  if (closing_) return;
  closing_ = true;
  if (covers_late_ != 0) g_source_remove(std::exchange(covers_late_, 0));
  for (auto& cover : covers_) cover.second->Hide();
  gdk_window_hide(window_);
  gdk_display_flush(gdk_window_get_display(window_));
}

}  // namespace mozaru::platform
