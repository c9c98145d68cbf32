#include "forms/saver_window.h"

#include <gdkmm/cursor.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>

#include "platform/gtk/app.h"

namespace mozaru {

SaverWindow::SaverWindow(const Glib::RefPtr<Gtk::Application>& application,
                         const Rect& screen,
                         std::unique_ptr<TMozaruSaverForm> form)
    : application_(application), form_(std::move(form)) {
  set_decorated(false);
  set_skip_taskbar_hint(true);
  set_skip_pager_hint(true);
  set_app_paintable(true);
  set_title(Glib::get_application_name());
  // Without a window manager fullscreen() does nothing, so the window is
  // also placed and sized on the primary monitor by hand.
  move(screen.left, screen.top);
  set_default_size(screen.width, screen.height);
  set_size_request(screen.width, screen.height);
  add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK);
  fullscreen();
  timer1_ = Glib::signal_timeout().connect(
      sigc::mem_fun(*this, &SaverWindow::Timer1Timer),
      static_cast<unsigned>(form_->engine().interval_ms()));
}

SaverWindow::~SaverWindow() {
  timer1_.disconnect();
  if (inhibit_cookie_ != 0) application_->uninhibit(inhibit_cookie_);
  platform::SuspendScreenSaver(false);
}

void SaverWindow::on_realize() {
  Gtk::Window::on_realize();
  get_window()->set_cursor(
      Gdk::Cursor::create(get_display(), Gdk::BLANK_CURSOR));
}

void SaverWindow::on_show() {
  Gtk::Window::on_show();
  // While the saver runs, the desktop must not blank the screen or start
  // another saver over it.
  inhibit_cookie_ = application_->inhibit(*this, Gtk::APPLICATION_INHIBIT_IDLE,
                                          Glib::get_application_name());
  platform::SuspendScreenSaver(true);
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
  // The pointer comes back on every close request.
  if (get_window()) get_window()->set_cursor();
}

bool SaverWindow::on_delete_event(GdkEventAny* /*event*/) {
  FormClose();
  closing_ = true;
  timer1_.disconnect();
  hide();
  return true;
}

bool SaverWindow::on_button_press_event(GdkEventButton* event) {
  if (form_->OverBackground(static_cast<int>(event->x),
                            static_cast<int>(event->y))) {
    close();
  }
  return true;
}

bool SaverWindow::on_motion_notify_event(GdkEventMotion* event) {
  if (form_->engine().grace_counter() > 2 &&
      form_->OverBackground(static_cast<int>(event->x),
                            static_cast<int>(event->y))) {
    close();
  }
  return true;
}

}  // namespace mozaru
