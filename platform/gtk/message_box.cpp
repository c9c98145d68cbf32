#include "platform/gtk/message_box.h"

#include <dlfcn.h>

#include <cstdio>
#include <exception>

#include "platform/gtk/display.h"
#include "platform/gtk/icon_name.h"
#include "platform/guarded.h"

namespace mozaru::platform {
namespace {

// GTK, loaded the first time a box shows. The saver draws with GDK alone and
// shows a box only when something goes wrong; linked to GTK, it would load
// and relocate GTK and what GTK needs (the accessibility bridge, D-Bus and
// systemd's library: some 2 MB) in every run. In the dialog programs, which
// link GTK, this finds the library already there.
struct Toolkit {
  bool loaded = false;
  bool opened = false;
  gboolean (*init_check)(int*, char***) = nullptr;
  GtkWidget* (*message_dialog_new)(GtkWindow*, GtkDialogFlags, GtkMessageType,
                                   GtkButtonsType, const gchar*, ...) = nullptr;
  void (*window_set_title)(GtkWindow*, const gchar*) = nullptr;
  void (*window_set_icon_name)(GtkWindow*, const gchar*) = nullptr;
  void (*window_set_position)(GtkWindow*, GtkWindowPosition) = nullptr;
  void (*dialog_set_default_response)(GtkDialog*, gint) = nullptr;
  gint (*dialog_run)(GtkDialog*) = nullptr;
  void (*widget_destroy)(GtkWidget*) = nullptr;
  void (*main_do_event)(GdkEvent*) = nullptr;
};

Toolkit toolkit;

template <typename Function>
bool Find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

// Loads GTK and opens it on the display already open; false when either
// cannot be done.
bool OpenToolkit() {
  if (toolkit.opened) return true;
  if (!toolkit.loaded) {
    void* library = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    toolkit.loaded =
        Find(library, "gtk_init_check", &toolkit.init_check) &&
        Find(library, "gtk_message_dialog_new", &toolkit.message_dialog_new) &&
        Find(library, "gtk_window_set_title", &toolkit.window_set_title) &&
        Find(library, "gtk_window_set_icon_name",
             &toolkit.window_set_icon_name) &&
        Find(library, "gtk_window_set_position",
             &toolkit.window_set_position) &&
        Find(library, "gtk_dialog_set_default_response",
             &toolkit.dialog_set_default_response) &&
        Find(library, "gtk_dialog_run", &toolkit.dialog_run) &&
        Find(library, "gtk_widget_destroy", &toolkit.widget_destroy) &&
        Find(library, "gtk_main_do_event", &toolkit.main_do_event);
    if (!toolkit.loaded) return false;
  }
  // A program that drew with GDK alone until now opens the toolkit here;
  // the display it opened stays the one in use.
  if (!toolkit.init_check(nullptr, nullptr)) return false;
  toolkit.opened = true;
  // Opening the toolkit made it GDK's event handler; the program's own
  // handler takes the events again and passes the box's on.
  RestoreEventHandler();
  return true;
}

void ShowDialog(GtkWindow* parent, const std::string& text,
                GtkMessageType type) {
  if (!OpenToolkit()) {
    // Still seen by whoever started the program.
    std::fprintf(stderr, "%s: %s\n", g_get_application_name(), text.c_str());
    return;
  }
  GtkWidget* dialog = toolkit.message_dialog_new(
      parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.c_str());
  auto* window = reinterpret_cast<GtkWindow*>(dialog);
  toolkit.window_set_title(window, g_get_application_name());
  toolkit.window_set_icon_name(window, kIconName);
  toolkit.window_set_position(window, GTK_WIN_POS_CENTER);
  toolkit.dialog_set_default_response(reinterpret_cast<GtkDialog*>(dialog),
                                      GTK_RESPONSE_OK);
  // Any answer, OK, Escape or the close box, acknowledges the message.
  toolkit.dialog_run(reinterpret_cast<GtkDialog*>(dialog));
  toolkit.widget_destroy(dialog);
}

}  // namespace

void PassToToolkit(GdkEvent* event) {
  if (toolkit.opened) toolkit.main_do_event(event);
}

void ShowErrorBox(GtkWindow* parent, const std::string& message) {
  ShowDialog(parent, message + ".", GTK_MESSAGE_ERROR);
}

void ShowMessageBox(GtkWindow* parent, const std::string& message) {
  ShowDialog(parent, message, GTK_MESSAGE_OTHER);
}

void ReportHandlerErrorsInErrorBox() {
  SetCallbackErrorHandler([] {
    try {
      throw;
    } catch (const std::exception& error) {
      ShowErrorBox(nullptr, error.what());
    }
  });
}

}  // namespace mozaru::platform
