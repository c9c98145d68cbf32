#include "platform/gtk/owner_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace mozaru::platform {
namespace {

constexpr char kOwnerKey[] = "mozaru-foreign-owner";

GdkDisplay* X11Display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

}  // namespace

unsigned long ActiveWindow() {
  GdkDisplay* display = X11Display();
  if (display == nullptr) return 0;
  Display* x = gdk_x11_display_get_xdisplay(display);
  const Atom active =
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(x, DefaultRootWindow(x), active, 0, 1,
                                        False, XA_WINDOW, &type, &format,
                                        &items, &bytes_after, &data);
  unsigned long window = 0;
  // Xlib hands 32-bit items over as longs.
  if (status == Success && data != nullptr && type == XA_WINDOW &&
      format == 32 && items == 1) {
    window = *reinterpret_cast<unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  // A window manager may leave the property pointing at a window that has
  // gone since; that is no owner.
  XWindowAttributes attributes;
  if (window != 0 && !XGetWindowAttributes(x, window, &attributes)) {
    window = 0;
  }
  if (gdk_x11_display_error_trap_pop(display) != 0) window = 0;
  return window;
}

bool SetForeignOwner(Gtk::Window& window, unsigned long owner) {
  GdkDisplay* display = X11Display();
  const Glib::RefPtr<Gdk::Window> owned = window.get_window();
  if (display == nullptr || !owned || owner == 0) return false;
  gdk_x11_display_error_trap_push(display);
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (foreign == nullptr) return false;
  gdk_window_set_transient_for(owned->gobj(), foreign);
  // GDK keeps only a plain pointer to the owner, and cannot be told to
  // forget it again; so the owner lives exactly as long as our window.
  g_object_set_data_full(G_OBJECT(owned->gobj()), kOwnerKey, foreign,
                         g_object_unref);
  return true;
}

}  // namespace mozaru::platform
