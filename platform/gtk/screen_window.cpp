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

bool IsButtonPress(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS ||
         type == GDK_3BUTTON_PRESS;
}

}  // namespace

ScreenWindow::ScreenWindow(const Screen& screen)
    : monitor_(screen.monitor), bounds_(screen.bounds) {
  window_ = NewScreenWindow(GDK_WINDOW_TOPLEVEL, bounds_);
  blank_cursor_ = gdk_cursor_new_for_display(gdk_window_get_display(window_),
                                             GDK_BLANK_CURSOR);
  if (DisplayIsX11()) {
    GdkVisual* visual = gdk_window_get_visual(window_);
    painter_ = XBandPainter::Create(
        GDK_WINDOW_XDISPLAY(window_), GDK_WINDOW_XID(window_),
        gdk_x11_visual_get_xvisual(visual), gdk_visual_get_depth(visual));
  }
  Place();
  if (!DisplayIsX11()) {
    frames_ = std::make_unique<FrameWatch>(window_, [this] {
      if (!closing_) gdk_window_invalidate_rect(window_, nullptr, FALSE);
    });
  }
  SetEventHandler(&ScreenWindow::HandleEvent, this);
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
  SetEventHandler(nullptr, nullptr);
  covers_.clear();
  painter_.reset();
  frames_.reset();
  gdk_window_destroy(window_);
  g_object_unref(blank_cursor_);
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

int ScreenWindow::scale() const {
  // The bands go to the X window pixel for pixel; GDK's frames are drawn
  // at the window's scale.
  return painter_ ? 1 : gdk_window_get_scale_factor(window_);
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
  if (std::find(monitors.begin(), monitors.end(), monitor_) == monitors.end()) {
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
    if (gone && focused_.erase(cover.second->window()) > 0 &&
        events() != nullptr) {
      events()->FocusChanged(!focused_.empty());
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
  if (window->shown_ && !window->closing_) window->SyncCovers();
}

void ScreenWindow::OnMonitorRemoved(GdkDisplay* /*display*/,
                                    GdkMonitor* monitor, gpointer self) {
  auto* window = static_cast<ScreenWindow*>(self);
  if (window->shown_ && !window->closing_) window->SyncCovers(monitor);
}

void ScreenWindow::HandleEvent(GdkEvent* event, gpointer self) {
  Guarded([&] { static_cast<ScreenWindow*>(self)->OnEvent(event); });
}

void ScreenWindow::OnEvent(GdkEvent* event) {
  GdkWindow* target = event->any.window;
  const bool on_form = target == window_;
  if (on_form && event->type == GDK_EXPOSE) {
    const std::vector<Rect> areas = RectsOf(event->expose.region);
    if (events() != nullptr) events()->Exposed(areas);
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
    events()->ButtonPressed(static_cast<int>(event->button.x),
                            static_cast<int>(event->button.y), on_form);
  } else if (event->type == GDK_MOTION_NOTIFY) {
    events()->PointerMoved(static_cast<int>(event->motion.x),
                           static_cast<int>(event->motion.y), on_form);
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
  const bool ours = !focused_.empty();
  if (in) {
    focused_.insert(window);
  } else {
    focused_.erase(window);
  }
  if (focused_.empty() == ours) events()->FocusChanged(!focused_.empty());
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
  gdk_window_focus(window_, GDK_CURRENT_TIME);
  if (DisplayIsX11()) grab_.Start(window_, blank_cursor_);
}

void ScreenWindow::Paint(const std::vector<Rect>& areas, const Draw& draw) {
  if (!painter_) {
    cairo_region_t* region = RegionOf(areas);
    DrawFrame(window_, region, draw);
    cairo_region_destroy(region);
    if (frames_) frames_->Painted();
    return;
  }
  for (const Rect& area : areas) {
    painter_->Paint(area.Intersect(Rect{0, 0, bounds_.width, bounds_.height}),
                    draw);
  }
  gdk_display_flush(gdk_window_get_display(window_));
}

void ScreenWindow::Refresh(const std::vector<Rect>& areas, const Draw& draw) {
  if (painter_) {
    Paint(areas, draw);
    return;
  }
  for (const Rect& rect : areas) {
    const GdkRectangle area{rect.left, rect.top, rect.width, rect.height};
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
