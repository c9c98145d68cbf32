#include "forms/module_window.h"

#include <cairomm/context.h>
#include <glibmm/exceptionhandler.h>
#include <glibmm/main.h>

// Xlib after glibmm, whose names its macros would hide.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/gtk/display.h"
#include "platform/gtk/message_box.h"

namespace mozaru {
namespace {

// A window of its own shows the form unscaled, at a common screen size.
constexpr int kOwnWindowWidth = 1024;
constexpr int kOwnWindowHeight = 768;

// The smallest size the saver form is laid out at. Its frame, tiles and
// strips have fixed sizes, so a smaller window (a settings dialog's
// preview) shows a form laid out at a larger size of the same shape,
// scaled down.
constexpr int kMinimumFormWidth = 1024;
constexpr int kMinimumFormHeight = 720;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// At full-screen sizes the form is laid out at the window's own size, like
// the saver's. A smaller window gets the smallest layout of its shape that
// still holds the whole form.
Size FormSizeFor(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width >= kMinimumFormWidth && height >= kMinimumFormHeight) {
    return {width, height};
  }
  const double scale =
      std::max(static_cast<double>(kMinimumFormWidth) / width,
               static_cast<double>(kMinimumFormHeight) / height);
  return {
      std::max(kMinimumFormWidth, static_cast<int>(std::lround(width * scale))),
      std::max(kMinimumFormHeight,
               static_cast<int>(std::lround(height * scale)))};
}

// X errors of the requests made while it lives are expected and dropped,
// even when the code between throws.
class IgnoredXErrors {
 public:
  explicit IgnoredXErrors(GdkDisplay* display) : display_(display) {
    gdk_x11_display_error_trap_push(display_);
  }
  ~IgnoredXErrors() { gdk_x11_display_error_trap_pop_ignored(display_); }
  IgnoredXErrors(const IgnoredXErrors&) = delete;
  IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

 private:
  GdkDisplay* display_;
};

std::string WindowName(unsigned long xid) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", xid);
  return text;
}

}  // namespace

std::unique_ptr<ModuleWindow> ModuleWindow::Create(
    const DrawTarget& target, int pixels_per_inch, SaverFormFactory make_form,
    std::function<void()> on_closed, std::string* error) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    *error = "an X11 display is needed";
    return nullptr;
  }
  Display* x = gdk_x11_display_get_xdisplay(display);

  GdkWindow* own_window = nullptr;
  unsigned long xid = 0;
  switch (target.kind) {
    case DrawTargetKind::kWindow:
      xid = target.window;
      break;
    case DrawTargetKind::kRootWindow:
      xid = DefaultRootWindow(x);
      break;
    case DrawTargetKind::kOwnWindow: {
      GdkWindowAttr attributes{};
      attributes.title = const_cast<gchar*>(g_get_application_name());
      attributes.window_type = GDK_WINDOW_TOPLEVEL;
      attributes.wclass = GDK_INPUT_OUTPUT;
      attributes.width = kOwnWindowWidth;
      attributes.height = kOwnWindowHeight;
      attributes.event_mask = GDK_STRUCTURE_MASK;
      own_window = gdk_window_new(nullptr, &attributes, GDK_WA_TITLE);
      xid = gdk_x11_window_get_xid(own_window);
      break;
    }
  }

  // The window may be gone already, or never have existed; its inside and
  // visual are what the drawing needs.
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes{};
  const Status status = XGetWindowAttributes(x, xid, &attributes);
  if (status != 0) {
    // Added to whatever this connection already listens for there: the
    // root window carries GDK's own selections.
    XSelectInput(
        x, xid,
        attributes.your_event_mask | ExposureMask | StructureNotifyMask);
  }
  const int trapped = gdk_x11_display_error_trap_pop(display);
  if (status == 0 || trapped != 0 || attributes.c_class == InputOnly) {
    *error = "'" + WindowName(xid) + "' is not a window that can be drawn in";
    if (own_window != nullptr) gdk_window_destroy(own_window);
    return nullptr;
  }

  Cairo::RefPtr<Cairo::Surface> surface(new Cairo::Surface(
      cairo_xlib_surface_create(x, xid, attributes.visual, attributes.width,
                                attributes.height),
      true));
  std::unique_ptr<ModuleWindow> window(
      new ModuleWindow(display, xid, own_window, surface,
                       platform::XBandPainter::Create(x, xid, attributes.visual,
                                                      attributes.depth),
                       attributes.width, attributes.height, pixels_per_inch,
                       std::move(make_form), std::move(on_closed)));
  window->PresentForm();
  return window;
}

ModuleWindow::ModuleWindow(GdkDisplay* display, unsigned long xid,
                           GdkWindow* own_window,
                           Cairo::RefPtr<Cairo::Surface> surface,
                           std::unique_ptr<platform::XBandPainter> painter,
                           int width, int height, int pixels_per_inch,
                           SaverFormFactory make_form,
                           std::function<void()> on_closed)
    : display_(display),
      xid_(xid),
      own_window_(own_window),
      surface_(std::move(surface)),
      painter_(std::move(painter)),
      width_(width),
      height_(height),
      pixels_per_inch_(pixels_per_inch),
      make_form_(std::move(make_form)),
      on_closed_(std::move(on_closed)) {
  background_read_.connect(sigc::mem_fun(*this, &ModuleWindow::PresentForm));
  MakeForm();
  // Raw X events, ahead of GDK: GDK turns exposures of windows it did not
  // create into nothing, and this way every kind of window is handled alike.
  gdk_window_add_filter(nullptr, &ModuleWindow::Filter, this);
  if (own_window_ != nullptr) {
    platform::SetEventHandler(&ModuleWindow::HandleEvent, this);
  }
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

ModuleWindow::~ModuleWindow() {
  // Before the dispatcher that its reading tells goes.
  form_->AbandonBackground();
  timer1_.reset();
  idle_.disconnect();
  gdk_window_remove_filter(nullptr, &ModuleWindow::Filter, this);
  if (own_window_ != nullptr) platform::SetEventHandler(nullptr, nullptr);
  painter_.reset();
  surface_->finish();
  if (own_window_ != nullptr) gdk_window_destroy(own_window_);
}

void ModuleWindow::MakeForm() {
  const Size size = FormSizeFor(width_, height_);
  // The picture reads while the window goes on serving its events: the host
  // may take the window away or stop the module meanwhile.
  form_ = make_form_(ComputeLayout(size.width, size.height, pixels_per_inch_),
                     [this] { background_read_.emit(); });
  form_->TakeDamage();
}

void ModuleWindow::PresentForm() {
  if (gone_ || !form_->ShowReadBackground()) return;
  // A window of our own shows once it has its picture, and its exposure
  // paints it. A lent window is already on screen and sends no exposure
  // for what it shows now.
  if (own_window_ != nullptr && !own_window_shown_) {
    own_window_shown_ = true;
    gdk_window_show(own_window_);
    return;
  }
  PaintDamage(form_->TakeDamage());
}

GdkFilterReturn ModuleWindow::Filter(GdkXEvent* native, GdkEvent* /*event*/,
                                     gpointer data) {
  // Nothing may be thrown through GDK's C code; the program's exception
  // handlers get it as they get one from a glibmm callback.
  try {
    return static_cast<ModuleWindow*>(data)->OnXEvent(native);
  } catch (...) {
    Glib::exception_handlers_invoke();
  }
  return GDK_FILTER_CONTINUE;
}

GdkFilterReturn ModuleWindow::OnXEvent(const void* native) {
  const XEvent& event = *static_cast<const XEvent*>(native);
  switch (event.type) {
    case Expose:
      if (event.xexpose.window != xid_) break;
      exposed_.push_back({event.xexpose.x, event.xexpose.y, event.xexpose.width,
                          event.xexpose.height});
      // The last of a series says that no more are coming: one paint for
      // all of them.
      if (event.xexpose.count == 0) {
        Paint(exposed_);
        exposed_.clear();
      }
      return GDK_FILTER_REMOVE;
    case ConfigureNotify:
      if (event.xconfigure.window == xid_) {
        Resize(event.xconfigure.width, event.xconfigure.height);
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == xid_) Close();
      break;
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

// The window manager's close button on a window of our own; GDK has already
// turned it into a delete event when it arrives here.
void ModuleWindow::HandleEvent(GdkEvent* event, gpointer data) {
  auto* self = static_cast<ModuleWindow*>(data);
  if (event->type == GDK_DELETE && event->any.window == self->own_window_) {
    self->Close();
    return;
  }
  platform::PassToToolkit(event);
}

void ModuleWindow::Close() {
  if (gone_) return;
  gone_ = true;
  timer1_->Stop();
  idle_.disconnect();
  form_->AbandonBackground();
  on_closed_();
}

bool ModuleWindow::Timer1Timer(int quiet_passed) {
  if (gone_) return false;
  // A new shape of window gets its new layout here rather than at every
  // step of an interactive resize; until then the old form is stretched.
  if (relayout_) {
    relayout_ = false;
    MakeForm();
    PaintAll();
    return true;
  }
  // Ticks that change nothing on the screen passed in the timer's wait.
  for (int i = 0; i < quiet_passed; ++i) form_->Timer1Timer();
  form_->Timer1Timer();
  if (!form_->ReadingBackground()) PaintDamage(form_->TakeDamage());
  return true;
}

void ModuleWindow::Resize(int width, int height) {
  if (width == width_ && height == height_) return;
  const Size old_form = FormSizeFor(width_, height_);
  width_ = width;
  height_ = height;
  cairo_xlib_surface_set_size(surface_->cobj(), width, height);
  if (!(FormSizeFor(width, height) == old_form)) {
    relayout_ = true;
    // Not left stretched through a pause.
    if (timer1_) timer1_->Hurry();
  }
  PaintAll();
}

void ModuleWindow::PaintDamage(const Damage& damage) {
  // Xlib's None macro hides Damage::None here.
  if (!damage.full && damage.rects.empty()) return;
  if (damage.full) {
    PaintAll();
    return;
  }
  const Layout& layout = form_->engine().layout();
  const double sx = static_cast<double>(width_) / layout.width;
  const double sy = static_cast<double>(height_) / layout.height;
  // Outward to whole pixels, and one more for the smoothing of a scaled
  // picture, which reaches into the neighbouring pixel.
  std::vector<Rect> rects;
  for (const Rect& r : damage.rects) {
    const int left = static_cast<int>(std::floor(r.left * sx)) - 1;
    const int top = static_cast<int>(std::floor(r.top * sy)) - 1;
    const int right = static_cast<int>(std::ceil(r.right() * sx)) + 1;
    const int bottom = static_cast<int>(std::ceil(r.bottom() * sy)) + 1;
    rects.push_back({left, top, right - left, bottom - top});
  }
  Paint(Coalesce(std::move(rects)));
}

void ModuleWindow::Paint(const std::vector<Rect>& rects) {
  // While a background is read the window keeps what it shows; the whole
  // form is painted once the picture is there.
  if (gone_ || form_->ReadingBackground() || rects.empty() || width_ <= 0 ||
      height_ <= 0) {
    return;
  }
  const Layout& layout = form_->engine().layout();
  const double sx = static_cast<double>(width_) / layout.width;
  const double sy = static_cast<double>(height_) / layout.height;

  // A lent window can vanish at any moment, between two requests of one
  // paint; the errors that brings are expected, and the destroy
  // notification that follows ends the module.
  const IgnoredXErrors ignored(display_);
  // Draws the form, scaled to the window, into what `cr` is clipped to
  // (window coordinates).
  auto draw = [&](const Cairo::RefPtr<Cairo::Context>& cr) {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    cr->get_clip_extents(x1, y1, x2, y2);
    const int left = static_cast<int>(std::floor(x1 / sx)) - 1;
    const int top = static_cast<int>(std::floor(y1 / sy)) - 1;
    const Rect form_clip{left, top,
                         static_cast<int>(std::ceil(x2 / sx)) + 1 - left,
                         static_cast<int>(std::ceil(y2 / sy)) + 1 - top};
    cr->scale(sx, sy);
    form_->Paint(cr, form_clip);
  };
  if (painter_) {
    // Each band is drawn whole before it is sent, so a tile never shows the
    // background through it for a moment.
    for (const Rect& r : rects) {
      painter_->Paint(r.Intersect(Rect{0, 0, width_, height_}), draw);
    }
  } else {
    Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(surface_);
    for (const Rect& r : rects) cr->rectangle(r.left, r.top, r.width, r.height);
    cr->clip();
    // Drawn off screen first, for the same reason.
    cr->push_group();
    draw(cr);
    cr->pop_group_to_source();
    cr->paint();
  }
  surface_->flush();
  gdk_display_flush(display_);
}

}  // namespace mozaru
