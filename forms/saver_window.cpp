#include "forms/saver_window.h"

#include <glibmm/exceptionhandler.h>
#include <glibmm/main.h>

// Xlib after glibmm, whose names its macros would hide.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

#include "platform/gtk/message_box.h"

namespace mozaru {
namespace {

constexpr int kEvents = GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                        GDK_POINTER_MOTION_MASK | GDK_STRUCTURE_MASK;

// A borderless window named with the program's title, left out of task bars
// and pagers. On X11 a popup is override-redirect: no window manager moves
// or hides it.
GdkWindow* NewWindow(GdkWindowType type, const Rect& bounds) {
  GdkWindowAttr attributes{};
  attributes.title = const_cast<gchar*>(g_get_application_name());
  attributes.event_mask = kEvents;
  attributes.x = bounds.left;
  attributes.y = bounds.top;
  attributes.width = std::max(bounds.width, 1);
  attributes.height = std::max(bounds.height, 1);
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.window_type = type;
  attributes.wmclass_name = const_cast<gchar*>(g_get_prgname());
  attributes.wmclass_class = const_cast<gchar*>(gdk_get_program_class());
  GdkWindow* window =
      gdk_window_new(nullptr, &attributes,
                     GDK_WA_X | GDK_WA_Y | GDK_WA_TITLE | GDK_WA_WMCLASS);
  gdk_window_set_decorations(window, static_cast<GdkWMDecoration>(0));
  gdk_window_set_skip_taskbar_hint(window, TRUE);
  gdk_window_set_skip_pager_hint(window, TRUE);
  GdkCursor* blank = gdk_cursor_new_for_display(gdk_window_get_display(window),
                                                GDK_BLANK_CURSOR);
  gdk_window_set_cursor(window, blank);
  g_object_unref(blank);
  return window;
}

// Full screen on one monitor. A window manager honours the fullscreen
// request on the monitor asked for (Wayland compositors always do); without
// a window manager nothing honours it, so on X11 the window is also placed
// and sized by hand.
void FullScreenOn(GdkWindow* window, GdkMonitor* monitor) {
  // A Wayland output that has just come may not know its size yet; the
  // fullscreen request below sizes the window once it does.
  if (const Rect bounds = platform::MonitorBounds(monitor); !bounds.Empty()) {
    gdk_window_move_resize(window, bounds.left, bounds.top, bounds.width,
                           bounds.height);
  }
  const int index = platform::MonitorIndex(monitor);
  if (index >= 0 && gdk_window_get_window_type(window) == GDK_WINDOW_TOPLEVEL) {
    gdk_window_fullscreen_on_monitor(window, index);
  }
}

bool IsButtonPress(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS ||
         type == GDK_3BUTTON_PRESS;
}

Rect ClipOf(const Cairo::RefPtr<Cairo::Context>& cr) {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  const int left = static_cast<int>(x1);
  const int top = static_cast<int>(y1);
  return Rect{left, top, static_cast<int>(x2 + 0.999) - left,
              static_cast<int>(y2 + 0.999) - top};
}

// Draws `region` of `window` through GDK: a frame of GDK's own, buffered, so
// nothing half-drawn shows. For Wayland, and for an X visual whose pixels
// are not cairo's.
template <typename Draw>
void DrawFrame(GdkWindow* window, const cairo_region_t* region, Draw draw) {
  GdkDrawingContext* drawing = gdk_window_begin_draw_frame(window, region);
  {
    Cairo::RefPtr<Cairo::Context> cr(new Cairo::Context(
        gdk_drawing_context_get_cairo_context(drawing), false));
    draw(cr);
  }
  gdk_window_end_draw_frame(window, drawing);
}

}  // namespace

// On X11 a cover is an override-redirect window that we place ourselves: a
// window manager keeps a second full-screen window of one client on the
// focused monitor (or hides it), whatever monitor was asked for. Wayland has
// no such windows, and its compositors honour the monitor of a fullscreen
// request.
CoverWindow::CoverWindow(GdkMonitor* monitor)
    : monitor_(monitor),
      window_(NewWindow(
          platform::DisplayIsX11() ? GDK_WINDOW_TEMP : GDK_WINDOW_TOPLEVEL,
          platform::MonitorBounds(monitor))) {
  if (platform::DisplayIsX11()) {
    // Black from the moment it maps, before the first exposure is handled.
    Display* x = GDK_WINDOW_XDISPLAY(window_);
    XSetWindowBackground(x, GDK_WINDOW_XID(window_),
                         BlackPixel(x, DefaultScreen(x)));
  }
  Place();
}

CoverWindow::~CoverWindow() { gdk_window_destroy(window_); }

void CoverWindow::Place() { FullScreenOn(window_, monitor_); }

void CoverWindow::Show() { gdk_window_show(window_); }

void CoverWindow::Hide() { gdk_window_hide(window_); }

void CoverWindow::Paint(const cairo_region_t* region) {
  if (platform::DisplayIsX11()) {
    // Filled by the server: nothing of ours travels for a black area.
    Display* x = GDK_WINDOW_XDISPLAY(window_);
    const ::Window xid = GDK_WINDOW_XID(window_);
    GC gc = XCreateGC(x, xid, 0, nullptr);
    XSetForeground(x, gc, BlackPixel(x, DefaultScreen(x)));
    const int count = cairo_region_num_rectangles(region);
    for (int i = 0; i < count; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      XFillRectangle(x, xid, gc, r.x, r.y, static_cast<unsigned>(r.width),
                     static_cast<unsigned>(r.height));
    }
    XFreeGC(x, gc);
    XFlush(x);
    return;
  }
  DrawFrame(window_, region, [](const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
  });
}

SaverWindow::SaverWindow(const platform::Screen& screen,
                         const SaverFormFactory& make_form,
                         std::function<void()> on_closed)
    : on_closed_(std::move(on_closed)),
      monitor_(screen.monitor),
      bounds_(screen.bounds) {
  // Pictures are read while the window serves its events, so that a click
  // or a close request ends the saver at once even then.
  background_read_.connect(
      sigc::mem_fun(*this, &SaverWindow::OnBackgroundRead));
  form_ = make_form(
      ComputeLayout(bounds_.width, bounds_.height, screen.pixels_per_inch),
      [this] { background_read_.emit(); });
  window_ = NewWindow(GDK_WINDOW_TOPLEVEL, bounds_);
  blank_cursor_ = gdk_cursor_new_for_display(gdk_window_get_display(window_),
                                             GDK_BLANK_CURSOR);
  if (platform::DisplayIsX11()) {
    GdkVisual* visual = gdk_window_get_visual(window_);
    painter_ = platform::XBandPainter::Create(
        GDK_WINDOW_XDISPLAY(window_), GDK_WINDOW_XID(window_),
        gdk_x11_visual_get_xvisual(visual), gdk_visual_get_depth(visual));
  }
  Place();
  platform::SetEventHandler(&SaverWindow::HandleEvent, this);
  GdkDisplay* display = gdk_display_get_default();
  monitor_added_ = g_signal_connect(display, "monitor-added",
                                    G_CALLBACK(&OnMonitorAdded), this);
  monitor_removed_ = g_signal_connect(display, "monitor-removed",
                                      G_CALLBACK(&OnMonitorRemoved), this);
}

SaverWindow::~SaverWindow() {
  // Before the dispatcher that its reading tells goes.
  form_->AbandonBackground();
  timer1_.reset();
  idle_.disconnect();
  grab_.Release();
  GdkDisplay* display = gdk_display_get_default();
  if (monitor_added_ != 0) g_signal_handler_disconnect(display, monitor_added_);
  if (monitor_removed_ != 0) {
    g_signal_handler_disconnect(display, monitor_removed_);
  }
  platform::SetEventHandler(nullptr, nullptr);
  covers_.clear();
  painter_.reset();
  gdk_window_destroy(window_);
  g_object_unref(blank_cursor_);
}

void SaverWindow::Place() {
  if (platform::MonitorIndex(monitor_) >= 0) {
    FullScreenOn(window_, monitor_);
    return;
  }
  // Before the window is placed the monitor is always there; later it may
  // go, and the form moves to the one the saver would choose now. Its
  // layout stays the one it was made for.
  gdk_window_move_resize(window_, bounds_.left, bounds_.top, bounds_.width,
                         bounds_.height);
}

void SaverWindow::Show() {
  show_asked_ = true;
  if (!form_->ReadingBackground()) Present();
}

void SaverWindow::OnBackgroundRead() {
  if (closing_ || !form_->ShowReadBackground()) return;
  if (shown_) {
    QueueDamage();
  } else if (show_asked_) {
    Present();
  }
}

void SaverWindow::Present() {
  gdk_window_show(window_);
  shown_ = true;
  SyncCovers();
  // The step ticks count from the first frame, as the grace before a
  // pointer move ends the saver does.
  timer1_ = std::make_unique<StepTimer>(
      static_cast<unsigned>(form_->engine().interval_ms()),
      [this](int quiet_passed) { return Timer1Timer(quiet_passed); },
      [this] { return form_->engine().QuietTicks(); });
  // What the first puzzle left for later is done as soon as nothing else
  // waits (normally right after the first frame), while it is still warm.
  idle_ = Glib::signal_idle().connect([this] {
    form_->LayOutCountAhead();
    return false;
  });
}

void SaverWindow::SyncCovers(GdkMonitor* removed) {
  std::vector<GdkMonitor*> monitors = platform::Monitors();
  std::erase(monitors, removed);
  if (std::find(monitors.begin(), monitors.end(), monitor_) == monitors.end()) {
    if (monitors.empty()) return;
    const platform::Screen primary = platform::PrimaryScreen();
    monitor_ = primary.monitor != removed ? primary.monitor : monitors.front();
    Place();
  }
  std::erase_if(covers_, [&](const auto& cover) {
    return cover.first == monitor_ ||
           std::find(monitors.begin(), monitors.end(), cover.first) ==
               monitors.end();
  });
  for (GdkMonitor* monitor : monitors) {
    if (monitor == monitor_) continue;
    auto [place, added] = covers_.try_emplace(monitor);
    if (added) {
      place->second = std::make_unique<CoverWindow>(monitor);
      place->second->Show();
    } else {
      place->second->Place();
    }
  }
}

void SaverWindow::OnMonitorAdded(GdkDisplay* /*display*/,
                                 GdkMonitor* /*monitor*/, gpointer self) {
  auto* window = static_cast<SaverWindow*>(self);
  if (window->shown_ && !window->closing_) window->SyncCovers();
}

void SaverWindow::OnMonitorRemoved(GdkDisplay* /*display*/, GdkMonitor* monitor,
                                   gpointer self) {
  auto* window = static_cast<SaverWindow*>(self);
  if (window->shown_ && !window->closing_) window->SyncCovers(monitor);
}

void SaverWindow::HandleEvent(GdkEvent* event, gpointer self) {
  // Nothing may be thrown through GDK's C code; the program's exception
  // handlers get it as they get one from a glibmm callback.
  try {
    static_cast<SaverWindow*>(self)->OnEvent(event);
  } catch (...) {
    Glib::exception_handlers_invoke();
  }
}

void SaverWindow::OnEvent(GdkEvent* event) {
  GdkWindow* target = event->any.window;
  if (target == window_) {
    if (event->type == GDK_EXPOSE) {
      Paint(event->expose.region);
    } else if (event->type == GDK_MAP) {
      OnMapped();
    } else if (IsButtonPress(event->type)) {
      if (form_->ButtonPressed(static_cast<int>(event->button.x),
                               static_cast<int>(event->button.y))) {
        Close();
      }
    } else if (event->type == GDK_MOTION_NOTIFY) {
      if (form_->PointerMoved(static_cast<int>(event->motion.x),
                              static_cast<int>(event->motion.y))) {
        Close();
      }
    } else if (event->type == GDK_DELETE) {
      Close();
    }
    return;
  }
  for (const auto& [monitor, cover] : covers_) {
    if (cover->window() != target) continue;
    if (event->type == GDK_EXPOSE) {
      cover->Paint(event->expose.region);
    } else if (IsButtonPress(event->type)) {
      if (form_->ButtonPressedOutside()) Close();
    } else if (event->type == GDK_MOTION_NOTIFY) {
      if (form_->PointerMovedOutside()) Close();
    } else if (event->type == GDK_DELETE) {
      Close();
    }
    return;
  }
  platform::PassToToolkit(event);
}

void SaverWindow::OnMapped() {
  // The saver takes the input focus and, once it can be grabbed, the
  // keyboard and the pointer: no key typed while it runs reaches a window
  // beneath, as none reaches the one that had the focus.
  if (closing_ || grab_.held()) return;
  gdk_window_raise(window_);
  gdk_window_focus(window_, GDK_CURRENT_TIME);
  grab_.Start(window_, blank_cursor_);
}

void SaverWindow::Paint(const cairo_region_t* region) {
  // While a background is read the window keeps what it shows; the whole
  // form is painted once the picture is there.
  if (form_->ReadingBackground()) return;
  // A paint of the whole window (its first exposure above all) shows all
  // the form has changed: nothing of it is painted again at the next tick.
  const cairo_rectangle_int_t whole{0, 0, bounds_.width, bounds_.height};
  if (cairo_region_contains_rectangle(region, &whole) ==
      CAIRO_REGION_OVERLAP_IN) {
    form_->TakeDamage();
  }
  if (!painter_) {
    DrawFrame(window_, region, [this](const Cairo::RefPtr<Cairo::Context>& cr) {
      form_->Paint(cr, ClipOf(cr));
    });
    return;
  }
  const int count = cairo_region_num_rectangles(region);
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    PaintArea(Rect{r.x, r.y, r.width, r.height});
  }
  gdk_display_flush(gdk_window_get_display(window_));
}

void SaverWindow::PaintArea(const Rect& area) {
  const Rect inside = area.Intersect(Rect{0, 0, bounds_.width, bounds_.height});
  painter_->Paint(inside, [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    form_->Paint(cr, ClipOf(cr));
  });
}

void SaverWindow::QueueDamage() {
  if (form_->ReadingBackground()) return;
  const Damage damage = form_->TakeDamage();
  if (painter_) {
    if (damage.full) {
      PaintArea(Rect{0, 0, bounds_.width, bounds_.height});
    } else {
      for (const Rect& rect : Coalesce(damage.rects)) PaintArea(rect);
    }
    gdk_display_flush(gdk_window_get_display(window_));
    return;
  }
  if (damage.full) {
    gdk_window_invalidate_rect(window_, nullptr, FALSE);
    return;
  }
  for (const Rect& rect : damage.rects) {
    const GdkRectangle area{rect.left, rect.top, rect.width, rect.height};
    gdk_window_invalidate_rect(window_, &area, FALSE);
  }
}

bool SaverWindow::Timer1Timer(int quiet_passed) {
  // Events that wait run first; one of them may end the saver.
  while (!closing_ && gdk_events_pending() &&
         g_main_context_iteration(nullptr, FALSE)) {
  }
  if (closing_) return false;
  // Ticks that change nothing on the screen passed in the timer's wait.
  for (int i = 0; i < quiet_passed; ++i) form_->Timer1Timer();
  form_->Timer1Timer();
  QueueDamage();
  return true;
}

void SaverWindow::Close() {
  // The pointer and the keyboard come back on every close request.
  grab_.Release();
  gdk_window_set_cursor(window_, nullptr);
  if (closing_) return;
  closing_ = true;
  if (timer1_) timer1_->Stop();
  idle_.disconnect();
  form_->AbandonBackground();
  for (auto& cover : covers_) cover.second->Hide();
  gdk_window_hide(window_);
  gdk_display_flush(gdk_window_get_display(window_));
  on_closed_();
}

}  // namespace mozaru
