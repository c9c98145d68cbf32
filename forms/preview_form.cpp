/*
 * Shows a still picture in a child window placed inside a window that another program owns, and
 * keeps the child at the host's outer size. Create tests the host id, wraps the host for GDK,
 * makes the child, and sizes it before showing it. After that, events drive the form: HandleEvent
 * turns an expose of the child into Paint, a configure of the host into a new measurement and
 * FormResize, and the end of either window into the closing callback. The host can vanish at any
 * moment, so the direct X queries about it run inside GDK error traps.
 */
#include "forms/preview_form.h"

#include <X11/Xlib.h>
#include <cairomm/context.h>
#include <gdk/gdkx.h>

#include <cstddef>

#include "platform/gtk/message_box.h"
#include "platform/jpeg.h"

namespace mozaru::embedded {
// The array is declared without a length, so sizeof cannot measure it here; the byte count comes
// as a symbol of its own.
extern const unsigned char preview_jpg[];
extern const std::size_t preview_jpg_size;
}  // namespace mozaru::embedded

namespace mozaru {
namespace {

// The size given to the JPEG decoder, not the size shown: Paint scales from the surface's own
// width and height.
constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;

// Whether the window can hold a window that draws: an InputOnly window
// cannot, and X refuses to create one inside it.
bool DrawableHost(GdkDisplay* display, Window window) {
  // Without the trap, an X error for a window that no longer exists would by default end the
  // program.
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes{};
  const Status status = XGetWindowAttributes(
      gdk_x11_display_get_xdisplay(display), window, &attributes);
  // Popping waits until the server has answered, so an error raised by the query above is known
  // here.
  const int error = gdk_x11_display_error_trap_pop(display);
  return status != 0 && error == 0 && attributes.c_class == InputOutput;
}

// The host's size with its border, as the window system measures a window
// from outside; false when the window does not exist.
bool OuterSize(GdkDisplay* display, Window window, int* width, int* height) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  gdk_x11_display_error_trap_push(display);
  Window root = 0;
  int left = 0;
  int top = 0;
  unsigned inner_width = 0;
  unsigned inner_height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  const Status status =
      XGetGeometry(x, window, &root, &left, &top, &inner_width, &inner_height,
                   &border, &depth);
  const int error = gdk_x11_display_error_trap_pop(display);
  // On failure the outputs stay untouched. X reports the size inside the border, and the border
  // adds to both sides: 200 by 150 with a border of 2 gives 204 by 154.
  if (status == 0 || error != 0) return false;
  *width = static_cast<int>(inner_width + 2 * border);
  *height = static_cast<int>(inner_height + 2 * border);
  return true;
}

}  // namespace

std::unique_ptr<TPrvForm> TPrvForm::Create(int32_t host,
                                           std::function<void()> on_closed,
                                           std::string* error) {
  GdkDisplay* display = gdk_display_get_default();
  int width = 0;
  int height = 0;
  // Going through uint32_t keeps a negative host from being sign-extended into a 64-bit Window.
  // The next test refuses it anyway, as it does zero.
  const auto xid = static_cast<Window>(static_cast<uint32_t>(host));
  // The order of these tests matters: OuterSize makes calls that work only on an X11 display, so
  // the display must be checked first.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || host <= 0 ||
      !OuterSize(display, xid, &width, &height)) {
    *error = "'" + std::to_string(host) + "' is not a window";
    return nullptr;
  }
  if (!DrawableHost(display, xid)) {
    *error = "'" + std::to_string(host) + "' is not a window that can be " +
             "drawn in";
    return nullptr;
  }
  // The host belongs to someone else: it is left as it is, shown or not.
  // Only this program's own view of it changes, to hear of its size and of
  // its end.
  gdk_x11_display_error_trap_push(display);
  // The host may have gone since it was measured, and then this gives null. Otherwise the
  // reference belongs to the caller; the form takes it over and drops it in its destructor.
  GdkWindow* host_window = gdk_x11_window_foreign_new_for_display(display, xid);
  if (host_window != nullptr) {
    // The new bit is added to the mask already selected, so events wanted elsewhere in this
    // program keep coming. It brings the configure and destroy events that HandleEvent waits for.
    gdk_window_set_events(host_window, static_cast<GdkEventMask>(
                                           gdk_window_get_events(host_window) |
                                           GDK_STRUCTURE_MASK));
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  if (host_window == nullptr) {
    *error = "'" + std::to_string(host) + "' is not a window";
    return nullptr;
  }

  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.x = 0;
  attributes.y = 0;
  attributes.width = width;
  attributes.height = height;
  attributes.visual = gdk_window_get_visual(host_window);
  attributes.event_mask = GDK_EXPOSURE_MASK | GDK_STRUCTURE_MASK;
  // The last argument names which optional attributes count: without GDK_WA_VISUAL, for one, the
  // host's visual set above would be ignored.
  GdkWindow* window = gdk_window_new(host_window, &attributes,
                                     GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  std::unique_ptr<TPrvForm> form(
      new TPrvForm(host_window, window, std::move(on_closed)));
  // The constructor leaves the size at 0 by 0, for which Paint only fills with black, so the size
  // is set before the window is shown.
  form->FormResize(width, height);
  gdk_window_show(window);
  return form;
}

TPrvForm::TPrvForm(GdkWindow* host, GdkWindow* window,
                   std::function<void()> on_closed)
    : host_(host), window_(window), on_closed_(std::move(on_closed)) {
  platform::JpegResult picture = platform::DecodeJpegMemory(
      embedded::preview_jpg, embedded::preview_jpg_size, kPictureWidth,
      kPictureHeight);
  picture_ = picture.surface;
  // The handler holds a bare pointer to this form, so it must not outlive it. It is set before
  // Create shows the window, so the first expose finds it.
  platform::SetEventHandler(&TPrvForm::HandleEvent, this);
}

TPrvForm::~TPrvForm() {
  // The handler goes first, so that destroying the child below cannot call back into a form that
  // is being taken down.
  platform::SetEventHandler(nullptr, nullptr);
  if (window_ != nullptr && !gdk_window_is_destroyed(window_)) {
    gdk_window_destroy(window_);
  }
  if (host_ != nullptr) g_object_unref(host_);
}

void TPrvForm::FormResize(int width, int height) {
  width_ = width;
  height_ = height;
  if (!gdk_window_is_destroyed(window_)) {
    gdk_window_move_resize(window_, 0, 0, width, height);
    // The picture is stretched to the window, so a new size changes the whole image and not just
    // the part newly uncovered.
    gdk_window_invalidate_rect(window_, nullptr, FALSE);
  }
}

void TPrvForm::Paint() {
  cairo_region_t* region = gdk_window_get_visible_region(window_);
  GdkDrawingContext* drawing = gdk_window_begin_draw_frame(window_, region);
  Cairo::RefPtr<Cairo::Context> cr(new Cairo::Context(
      gdk_drawing_context_get_cairo_context(drawing), false));
  // A scale factor of zero would put the cairo context into an error state, hence the size test. A
  // 400 by 300 surface in a 200 by 150 window is scaled by 0.5 each way; with no picture the
  // window turns black.
  if (picture_ && width_ > 0 && height_ > 0) {
    // Stretched in each direction, proportions not kept.
    cr->scale(static_cast<double>(width_) / picture_->get_width(),
              static_cast<double>(height_) / picture_->get_height());
    cr->set_source(picture_, 0, 0);
    auto pattern =
        Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source());
    if (pattern) pattern->set_filter(Cairo::FILTER_GOOD);
  } else {
    cr->set_source_rgb(0, 0, 0);
  }
  cr->paint();
  // The context belongs to the drawing frame, so this reference is let go before the frame ends.
  cr.clear();
  gdk_window_end_draw_frame(window_, drawing);
  cairo_region_destroy(region);
}

void TPrvForm::HandleEvent(GdkEvent* event, gpointer data) {
  auto* form = static_cast<TPrvForm*>(data);
  GdkWindow* target = event->any.window;
  if (target == form->window_ && event->type == GDK_EXPOSE) {
    form->Paint();
    return;
  }
  if ((target == form->window_ || target == form->host_) &&
      event->type == GDK_DESTROY) {
    if (form->on_closed_) form->on_closed_();
    return;
  }
  if (target == form->host_ && event->type == GDK_CONFIGURE) {
    int width = 0;
    int height = 0;
    // The configure event gives the size without the border, so the outer size is asked for again.
    // If the host is already gone, the old size stays and the destroy event follows.
    if (OuterSize(gdk_window_get_display(form->host_),
                  gdk_x11_window_get_xid(form->host_), &width, &height)) {
      form->FormResize(width, height);
    }
    return;
  }
  platform::PassToToolkit(event);
}

}  // namespace mozaru
