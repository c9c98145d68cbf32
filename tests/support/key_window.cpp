// key_window TITLE: a plain GTK window, on whichever backend GDK_BACKEND
// names, that writes one line to stdout for each key it gets ("key NAME")
// and each change of its keyboard focus ("focus in", "focus out"), and
// "mapped" once it is on the screen. The tests put it beneath the saver to
// see that no key reaches it, and map it over the saver to end it.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

void Say(const char* what, const char* detail = nullptr) {
  if (detail) {
    std::printf("%s %s\n", what, detail);
  } else {
    std::printf("%s\n", what);
  }
  std::fflush(stdout);
}

gboolean KeyPressed(GtkWidget*, GdkEventKey* event, gpointer) {
  const char* name = gdk_keyval_name(event->keyval);
  Say("key", name ? name : "?");
  return TRUE;
}

gboolean Focused(GtkWidget*, GdkEventFocus* event, gpointer) {
  Say(event->in ? "focus in" : "focus out");
  return FALSE;
}

gboolean Mapped(GtkWidget*, GdkEvent*, gpointer) {
  Say("mapped");
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "key_window");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  g_signal_connect(window, "key-press-event", G_CALLBACK(KeyPressed), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(Focused), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(Focused), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(Mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
