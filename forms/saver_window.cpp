#include "forms/saver_window.h"

#include <gdkmm/cursor.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>

#include <algorithm>
#include <vector>

namespace mozaru {
namespace {

void HidePointer(Gtk::Window& window) {
  window.get_window()->set_cursor(
      Gdk::Cursor::create(window.get_display(), Gdk::BLANK_CURSOR));
}

// Full screen on one monitor. A window manager honours the fullscreen
// request on the monitor asked for (Wayland compositors always do); without
// a window manager nothing honours it, so on X11 the window is also placed
// and sized by hand.
void FullScreenOn(Gtk::Window& window, GdkMonitor* monitor) {
  // A Wayland output that has just come may not know its size yet; the
  // fullscreen request below sizes the window once it does.
  if (const Rect bounds = platform::MonitorBounds(monitor); !bounds.Empty()) {
    window.move(bounds.left, bounds.top);
    window.set_size_request(bounds.width, bounds.height);
    window.resize(bounds.width, bounds.height);
  }
  const int index = platform::MonitorIndex(monitor);
  if (index >= 0 && window.get_window_type() == Gtk::WINDOW_TOPLEVEL) {
    gtk_window_fullscreen_on_monitor(
        window.gobj(),
        gdk_display_get_default_screen(gdk_display_get_default()), index);
  }
}

}  // namespace

// On X11 a cover is an override-redirect window that we place ourselves: a
// window manager keeps a second full-screen window of one client on the
// focused monitor (or hides it), whatever monitor was asked for. Wayland has
// no such windows, and its compositors honour the monitor of a fullscreen
// request.
CoverWindow::CoverWindow(GdkMonitor* monitor, const TMozaruSaverForm& form,
                         std::function<void()> close_saver)
    : Gtk::Window(platform::DisplayIsX11() ? Gtk::WINDOW_POPUP
                                           : Gtk::WINDOW_TOPLEVEL),
      monitor_(monitor),
      form_(form),
      close_saver_(std::move(close_saver)) {
  set_decorated(false);
  set_skip_taskbar_hint(true);
  set_skip_pager_hint(true);
  set_app_paintable(true);
  set_title(Glib::get_application_name());
  add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK);
  Place();
}

void CoverWindow::Place() { FullScreenOn(*this, monitor_); }

void CoverWindow::on_realize() {
  Gtk::Window::on_realize();
  HidePointer(*this);
}

bool CoverWindow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  return true;
}

bool CoverWindow::on_button_press_event(GdkEventButton* /*event*/) {
  if (form_.ButtonPressedOutside()) close_saver_();
  return true;
}

bool CoverWindow::on_motion_notify_event(GdkEventMotion* /*event*/) {
  if (form_.PointerMovedOutside()) close_saver_();
  return true;
}

SaverWindow::SaverWindow(const Glib::RefPtr<Gtk::Application>& application,
                         const platform::Screen& screen,
                         std::unique_ptr<TMozaruSaverForm> form)
    : application_(application),
      form_(std::move(form)),
      monitor_(screen.monitor),
      bounds_(screen.bounds) {
  set_decorated(false);
  set_skip_taskbar_hint(true);
  set_skip_pager_hint(true);
  set_app_paintable(true);
  set_title(Glib::get_application_name());
  set_default_size(bounds_.width, bounds_.height);
  add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK);
  Place();
  GdkDisplay* display = gdk_display_get_default();
  monitor_added_ = g_signal_connect(display, "monitor-added",
                                    G_CALLBACK(&OnMonitorAdded), this);
  monitor_removed_ = g_signal_connect(display, "monitor-removed",
                                      G_CALLBACK(&OnMonitorRemoved), this);
  timer1_ = Glib::signal_timeout().connect(
      sigc::mem_fun(*this, &SaverWindow::Timer1Timer),
      static_cast<unsigned>(form_->engine().interval_ms()));
}

SaverWindow::~SaverWindow() {
  timer1_.disconnect();
  grab_.Release();
  GdkDisplay* display = gdk_display_get_default();
  if (monitor_added_ != 0) g_signal_handler_disconnect(display, monitor_added_);
  if (monitor_removed_ != 0) {
    g_signal_handler_disconnect(display, monitor_removed_);
  }
}

void SaverWindow::Place() {
  if (platform::MonitorIndex(monitor_) >= 0) {
    FullScreenOn(*this, monitor_);
    return;
  }
  // Before the window is placed the monitor is always there; later it may
  // go, and the form moves to the one the saver would choose now. Its
  // layout stays the one it was made for.
  move(bounds_.left, bounds_.top);
  set_size_request(bounds_.width, bounds_.height);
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
      place->second =
          std::make_unique<CoverWindow>(monitor, *form_, [this] { close(); });
      place->second->show();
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

void SaverWindow::on_realize() {
  Gtk::Window::on_realize();
  HidePointer(*this);
}

void SaverWindow::on_show() {
  Gtk::Window::on_show();
  shown_ = true;
  SyncCovers();
}

bool SaverWindow::on_map_event(GdkEventAny* event) {
  const bool handled = Gtk::Window::on_map_event(event);
  // The saver takes the input focus and, once it can be grabbed, the
  // keyboard and the pointer: no key typed while it runs reaches a window
  // beneath, as none reaches the one that had the focus.
  if (!closing_ && !grab_.held()) {
    present();
    grab_.Start(get_window()->gobj(),
                Gdk::Cursor::create(get_display(), Gdk::BLANK_CURSOR)->gobj());
  }
  return handled;
}

bool SaverWindow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  const int left = static_cast<int>(x1);
  const int top = static_cast<int>(y1);
  form_->Paint(cr, Rect{left, top, static_cast<int>(x2 + 0.999) - left,
                        static_cast<int>(y2 + 0.999) - top});
  return true;
}

void SaverWindow::QueueDamage() {
  const Damage damage = form_->TakeDamage();
  if (damage.full) {
    queue_draw();
    return;
  }
  for (const Rect& rect : damage.rects) {
    queue_draw_area(rect.left, rect.top, rect.width, rect.height);
  }
}

bool SaverWindow::Timer1Timer() {
  // Events that wait run first; one of them may end the saver.
  Glib::RefPtr<Glib::MainContext> context = Glib::MainContext::get_default();
  while (!closing_ && context->pending()) context->iteration(false);
  if (closing_) return false;
  form_->Timer1Timer();
  QueueDamage();
  return true;
}

void SaverWindow::FormClose() {
  // The pointer and the keyboard come back on every close request.
  grab_.Release();
  if (get_window()) get_window()->set_cursor();
}

bool SaverWindow::on_delete_event(GdkEventAny* /*event*/) {
  FormClose();
  if (closing_) return true;
  closing_ = true;
  timer1_.disconnect();
  // Hidden, not destroyed: the close may come from a cover's own handler.
  for (auto& cover : covers_) cover.second->hide();
  hide();
  return true;
}

bool SaverWindow::on_button_press_event(GdkEventButton* event) {
  if (form_->ButtonPressed(static_cast<int>(event->x),
                           static_cast<int>(event->y))) {
    close();
  }
  return true;
}

bool SaverWindow::on_motion_notify_event(GdkEventMotion* event) {
  if (form_->PointerMoved(static_cast<int>(event->x),
                          static_cast<int>(event->y))) {
    close();
  }
  return true;
}

}  // namespace mozaru
