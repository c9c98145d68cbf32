#include "platform/x11/x_band.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/cairo_ref.h"

namespace mozaru::platform {
namespace {

// The segment holds at least this many pixels (256 kB, kept for the next
// paint, and mapped by the X server too): a full-screen paint at 1920x1080
// takes 32 bands, a tick's tile a single small one.
constexpr int kBandPixels = 64 * 1024;
// And at least this many rows of the window: on a screen of two device
// pixels a pixel (a 3840-pixel-wide one at 200 %) a tick's tile and count
// are four times the pixels, 93 K, and still fit in it beside what the
// tick before sent, and the bands a picture is read in (17 rows at that
// width) fit twice, so that one can be drawn while the server copies the
// other. Larger segments are memory held for the whole run, on both sides.
constexpr int kSegmentRows = 34;

bool IsRgb32(Display* display, Visual* visual, int depth) {
  if (visual == nullptr || depth != 24 || visual->c_class != TrueColor ||
      visual->red_mask != 0xff0000 || visual->green_mask != 0x00ff00 ||
      visual->blue_mask != 0x0000ff) {
    return false;
  }
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == 24) found = formats[i].bits_per_pixel == 32;
  }
  if (formats != nullptr) XFree(formats);
  return found;
}

// A segment id means the segment of that id on the server's machine, so
// only a server on this one may be handed one: a display named ":N" or
// "unix:N" (what cairo and GTK check too).
bool IsLocal(Display* display) {
  const std::string_view name = DisplayString(display);
  return name.starts_with(':') || name.starts_with("unix:");
}

bool attach_failed = false;

int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

}  // namespace

struct XBandPainter::Segment {
  // A band sent from the segment: its pixels and its request.
  struct Sent {
    size_t start = 0;
    size_t end = 0;
    unsigned long serial = 0;
  };

  XShmSegmentInfo info{};
  size_t pixels = 0;  // the segment's size
  size_t next = 0;    // where the next band goes unless it wraps around
  size_t room = 0;    // where the last room given out starts
  // The bands the server may still copy from, which no later room
  // overlaps yet.
  std::vector<Sent> sent;
};

std::unique_ptr<XBandPainter> XBandPainter::Create(Display* display,
                                                   unsigned long window,
                                                   void* visual, int depth,
                                                   int width,
                                                   bool shared_memory) {
  if (!IsRgb32(display, static_cast<Visual*>(visual), depth)) return nullptr;
  GC gc = XCreateGC(display, window, 0, nullptr);
  if (gc == nullptr) return nullptr;
  std::unique_ptr<XBandPainter> painter(new XBandPainter(display, window, gc));
  if (!shared_memory || !IsLocal(display) || !XShmQueryExtension(display)) {
    return painter;
  }
  auto segment = std::make_unique<Segment>();
  segment->pixels = std::max<size_t>(
      kBandPixels, static_cast<size_t>(std::max(width, 0)) * kSegmentRows);
  XShmSegmentInfo& info = segment->info;
  info.shmid =
      shmget(IPC_PRIVATE, segment->pixels * sizeof(uint32_t), IPC_CREAT | 0600);
  if (info.shmid < 0) return painter;
  void* memory = shmat(info.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(info.shmid, IPC_RMID, nullptr);
    return painter;
  }
  info.shmaddr = static_cast<char*>(memory);
  info.readOnly = True;
  // The server answers a segment it cannot use with an error, which must
  // not end the program.
  XSync(display, False);
  attach_failed = false;
  XErrorHandler previous = XSetErrorHandler(NoteAttachError);
  const bool attached = XShmAttach(display, &info) != 0;
  XSync(display, False);
  XSetErrorHandler(previous);
  // Marked for removal now, so that it goes when both sides let it go, even
  // if this program is killed.
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (!attached || attach_failed) {
    shmdt(info.shmaddr);
    return painter;
  }
  painter->segment_ = std::move(segment);
  return painter;
}

XBandPainter::XBandPainter(Display* display, unsigned long window, void* gc)
    : display_(display), window_(window), gc_(gc) {}

XBandPainter::~XBandPainter() {
  if (segment_) {
    XShmDetach(display_, &segment_->info);
    // The server may still be copying from it.
    XSync(display_, False);
    shmdt(segment_->info.shmaddr);
  }
  XFreeGC(display_, static_cast<GC>(gc_));
}

int XBandPainter::BandPixels() const {
  return segment_ ? static_cast<int>(segment_->pixels) : kBandPixels;
}

uint32_t* XBandPainter::Room(size_t pixels) {
  if (!segment_) {
    if (band_.size() < pixels) {
      band_.clear();
      band_.shrink_to_fit();
      band_.resize(pixels);
    }
    return band_.data();
  }
  Segment& segment = *segment_;
  const size_t start =
      segment.next + pixels > segment.pixels ? 0 : segment.next;
  const size_t end = start + pixels;
  // The latest band sent from these pixels; the server takes requests in
  // order, so once it has taken that one in it has copied all of them.
  unsigned long latest = 0;
  std::erase_if(segment.sent, [&](const Segment::Sent& band) {
    const bool overlaps = band.start < end && start < band.end;
    if (overlaps) latest = std::max(latest, band.serial);
    return overlaps;
  });
  if (latest != 0) WaitFor(latest);
  segment.room = start;
  segment.next = end;
  return reinterpret_cast<uint32_t*>(segment.info.shmaddr) + start;
}

void XBandPainter::Sent(unsigned long serial) {
  if (segment_) {
    segment_->sent.push_back({segment_->room, segment_->next, serial});
  }
}

void XBandPainter::WaitFor(unsigned long serial) {
  // Whatever the server has sent since (the completion of a paint's last
  // band above all) says how far it has got.
  if (LastKnownRequestProcessed(display_) >= serial) return;
  XEventsQueued(display_, QueuedAfterReading);
  if (LastKnownRequestProcessed(display_) >= serial) return;
  XSync(display_, False);
}

void XBandPainter::Paint(const Rect& area, const PaintFunction& paint) {
  if (area.Empty()) return;
  const int rows = std::clamp(BandPixels() / area.width, 1, area.height);
  for (int top = area.top; top < area.bottom(); top += rows) {
    const int height = std::min(rows, area.bottom() - top);
    auto* data = reinterpret_cast<unsigned char*>(
        Room(static_cast<size_t>(area.width) * height));
    const int stride = area.width * 4;
    {
      // Without the memory cairo wants for a surface over the band, the
      // band is not sent: the window keeps what it showed there.
      const Result<Surface> surface = CreateImageSurface(
          data, CAIRO_FORMAT_RGB24, area.width, height, stride);
      if (!surface) return;
      const Result<Context> context = CreateContext(surface->get());
      if (!context) return;
      cairo_t* cr = context->get();
      cairo_translate(cr, -area.left, -top);
      cairo_rectangle(cr, area.left, top, area.width, height);
      cairo_clip(cr);
      paint(cr);
      cairo_surface_flush(surface->get());
    }
    XImage image{};
    image.width = area.width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(data);
    // cairo keeps each pixel as one native-endian 32-bit word.
    image.byte_order =
        std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = stride;
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0x00ff00;
    image.blue_mask = 0x0000ff;
    if (XInitImage(&image) == 0) return;
    if (segment_) {
      image.obdata = reinterpret_cast<char*>(&segment_->info);
      // The server tells when it has copied a paint's last band, and with
      // it all before: the next paint then knows without asking.
      const bool last = top + height >= area.bottom();
      Sent(NextRequest(display_));
      XShmPutImage(display_, window_, static_cast<GC>(gc_), &image, 0, 0,
                   area.left, top, area.width, height, last ? True : False);
    } else {
      XPutImage(display_, window_, static_cast<GC>(gc_), &image, 0, 0,
                area.left, top, area.width, height);
    }
  }
}

}  // namespace mozaru::platform
