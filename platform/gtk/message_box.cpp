#include "platform/gtk/message_box.h"

#include <glibmm/exception.h>
#include <glibmm/exceptionhandler.h>

#include <exception>

#include "platform/gtk/display.h"

namespace mozaru::platform {
namespace {

bool toolkit_opened = false;

void ShowDialog(GtkWindow* parent, const std::string& text,
                GtkMessageType type) {
  // A program that drew with GDK alone until now opens the toolkit here;
  // the display it opened stays the one in use.
  if (!gtk_init_check(nullptr, nullptr)) return;
  if (!toolkit_opened) {
    toolkit_opened = true;
    // Opening the toolkit made it GDK's event handler; the program's own
    // handler takes the events again and passes the box's on.
    RestoreEventHandler();
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), g_get_application_name());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Any answer, OK, Escape or the close box, acknowledges the message.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

void PassToToolkit(GdkEvent* event) {
  if (toolkit_opened) gtk_main_do_event(event);
}

void ShowErrorBox(GtkWindow* parent, const std::string& message) {
  ShowDialog(parent, message + ".", GTK_MESSAGE_ERROR);
}

void ShowMessageBox(GtkWindow* parent, const std::string& message) {
  ShowDialog(parent, message, GTK_MESSAGE_OTHER);
}

void ReportHandlerErrorsInErrorBox() {
  Glib::add_exception_handler([] {
    try {
      throw;
    } catch (const Glib::Exception& error) {
      ShowErrorBox(nullptr, error.what());
    } catch (const std::exception& error) {
      ShowErrorBox(nullptr, error.what());
    }
  });
}

}  // namespace mozaru::platform
