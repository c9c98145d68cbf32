#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>

#include "forms/saver_form.h"
#include "platform/gtk/app.h"
#include "platform/gtk/input_grab.h"

namespace mozaru {

// A black window over a monitor that the saver form does not use. Its whole
// area is background for the dismissal rules, which the form decides.
class CoverWindow : public Gtk::Window {
 public:
  CoverWindow(GdkMonitor* monitor, const TMozaruSaverForm& form,
              std::function<void()> close_saver);

  // Places the window over its monitor again (after the monitors changed).
  void Place();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;

 private:
  GdkMonitor* monitor_;
  const TMozaruSaverForm& form_;
  std::function<void()> close_saver_;
};

// The full-screen window of saver mode. It presents the saver form on the
// primary monitor, covers every other monitor with a black window, runs the
// form's step timer and holds the keyboard and pointer while shown. Which
// mouse events end the saver is the form's decision; this window only
// passes them on.
class SaverWindow : public Gtk::Window {
 public:
  SaverWindow(const Glib::RefPtr<Gtk::Application>& application,
              const platform::Screen& screen,
              std::unique_ptr<TMozaruSaverForm> form);
  ~SaverWindow() override;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;
  void on_show() override;
  bool on_map_event(GdkEventAny* event) override;
  bool on_delete_event(GdkEventAny* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;

 private:
  bool Timer1Timer();
  void FormClose();
  void QueueDamage();
  void Place();
  // Gives every monitor but the form's a cover and drops the covers of
  // monitors that are gone; `removed` is a monitor on its way out.
  void SyncCovers(GdkMonitor* removed = nullptr);
  static void OnMonitorAdded(GdkDisplay* display, GdkMonitor* monitor,
                             gpointer self);
  static void OnMonitorRemoved(GdkDisplay* display, GdkMonitor* monitor,
                               gpointer self);

  Glib::RefPtr<Gtk::Application> application_;
  std::unique_ptr<TMozaruSaverForm> form_;
  GdkMonitor* monitor_;
  Rect bounds_;
  std::map<GdkMonitor*, std::unique_ptr<CoverWindow>> covers_;
  platform::InputGrab grab_;
  sigc::connection timer1_;
  gulong monitor_added_ = 0;
  gulong monitor_removed_ = 0;
  bool shown_ = false;
  bool closing_ = false;
};

}  // namespace mozaru
