#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <memory>

#include "forms/saver_form.h"

namespace mozaru {

// The full-screen window of saver mode. It presents the saver form, runs
// its step timer and decides which mouse events end the saver; the puzzle
// itself lives in the form.
class SaverWindow : public Gtk::Window {
 public:
  SaverWindow(const Glib::RefPtr<Gtk::Application>& application,
              const Rect& screen, std::unique_ptr<TMozaruSaverForm> form);
  ~SaverWindow() override;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;
  void on_show() override;
  bool on_delete_event(GdkEventAny* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;

 private:
  bool Timer1Timer();
  void FormClose();
  void QueueDamage();

  Glib::RefPtr<Gtk::Application> application_;
  std::unique_ptr<TMozaruSaverForm> form_;
  sigc::connection timer1_;
  guint inhibit_cookie_ = 0;
  bool closing_ = false;
};

}  // namespace mozaru
