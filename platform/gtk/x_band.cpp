/*
 * Sends drawn pixels to an X window through one reusable client buffer. Create first checks that
 * the server takes the very pixel layout cairo writes, because Paint hands the buffer over
 * unconverted. Paint then cuts an area into bands, and for each one runs the caller's drawing on a
 * cairo surface laid over the buffer and queues the result with the painter's GC. The display must
 * stay open until the painter is destroyed, which frees that GC.
 */
#include "platform/gtk/x_band.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairomm/surface.h>

#include <algorithm>
#include <bit>

namespace mozaru::platform {
namespace {

// One band holds at most this many pixels (512 kB, kept for the next
// paint): a full-screen paint at 1920x1080 takes sixteen bands, a tick's
// tile a single small one. Larger bands saved no measurable time and were
// memory held for the whole run.
constexpr int kBandPixels = 128 * 1024;

bool IsRgb32(Display* display, Visual* visual, int depth) {
  if (visual == nullptr || depth != 24 || visual->c_class != TrueColor ||
      visual->red_mask != 0xff0000 || visual->green_mask != 0x00ff00 ||
      visual->blue_mask != 0x0000ff) {
    return false;
  }
  // Depth 24 says nothing about storage: a server may pack such pixels into 24 bits, which would
  // not match cairo's 32-bit words.
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == 24) found = formats[i].bits_per_pixel == 32;
  }
  if (formats != nullptr) XFree(formats);
  return found;
}

}  // namespace

std::unique_ptr<XBandPainter> XBandPainter::Create(Display* display,
                                                   unsigned long window,
                                                   void* visual, int depth) {
  if (!IsRgb32(display, static_cast<Visual*>(visual), depth)) return nullptr;
  GC gc = XCreateGC(display, window, 0, nullptr);
  if (gc == nullptr) return nullptr;
  return std::unique_ptr<XBandPainter>(new XBandPainter(display, window, gc));
}

XBandPainter::XBandPainter(Display* display, unsigned long window, void* gc)
    : display_(display), window_(window), gc_(gc) {}

XBandPainter::~XBandPainter() { XFreeGC(display_, static_cast<GC>(gc_)); }

void XBandPainter::Paint(const Rect& area, const PaintFunction& paint) {
  // The division below needs a nonzero width, and the clamp a height of at least 1.
  if (area.Empty()) return;
  // At 1920x1080 this gives 68 rows, so fifteen full bands and a last one of 60. An area wider
  // than kBandPixels still gets one row.
  const int rows = std::clamp(kBandPixels / area.width, 1, area.height);
  const size_t pixels = static_cast<size_t>(area.width) * rows;
  if (band_.size() < pixels) {
    // Freed before growing, so the old and new buffers never exist together and no stale pixels
    // are copied.
    band_.clear();
    band_.shrink_to_fit();
    band_.resize(pixels);
  }
  for (int top = area.top; top < area.bottom(); top += rows) {
    const int height = std::min(rows, area.bottom() - top);
    auto* data = reinterpret_cast<unsigned char*>(band_.data());
    const int stride = area.width * 4;
    {
      // The surface borrows band_, which is not cleared between bands: `paint` has to cover every
      // pixel it is asked for.
      auto surface = Cairo::ImageSurface::create(data, Cairo::FORMAT_RGB24,
                                                 area.width, height, stride);
      auto cr = Cairo::Context::create(surface);
      // Moves window point (area.left, top) to the band's origin.
      cr->translate(-area.left, -top);
      cr->rectangle(area.left, top, area.width, height);
      cr->clip();
      paint(cr);
      surface->flush();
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
    // Xlib has copied the pixels when this returns, so the next band can overwrite them.
    XPutImage(display_, window_, static_cast<GC>(gc_), &image, 0, 0, area.left,
              top, area.width, height);
  }
}

}  // namespace mozaru::platform
