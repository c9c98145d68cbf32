#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/geometry.h"
// Ahead of Xlib in x_band.cpp, whose Status macro would break base/result.h.
#include "platform/cairo_ref.h"

// Xlib's Display, without Xlib's macros in every file that paints.
struct _XDisplay;

namespace mozaru::platform {

// Paints areas of an X window from the client's memory, a band of rows at a
// time: each band is drawn into one small image and sent to the server.
// The X server keeps no picture of ours (no double-buffer pixmap) and
// nothing is ever read back from the window, so what a paint costs is the
// drawing of the band and one copy. On a local server the bands are drawn
// in one small shared-memory segment (256 kB, or 34 rows of a wider
// window) that the server copies from (MIT-SHM): the pixels of a
// full-screen paint (8 MB at 1920x1080) then do not go through the
// connection, which costs both sides. The segment is used as a ring: a
// band is drawn where the server has copied out what was there before,
// which the server's completion of the last band of each paint tells
// without a round trip. Elsewhere, and when the server refuses the
// segment, they are sent with XPutImage.
class XBandPainter {
 public:
  using PaintFunction = std::function<void(cairo_t* cr)>;

  // `visual` is the window's Xlib Visual. Null when it is not one whose pixels
  // are cairo's 32-bit RGB (a 24-bit TrueColor visual, as nearly every X server
  // has); the caller then draws through cairo-xlib.
  // `width` is the window's width in pixels (the widest area it paints);
  // `shared_memory` false keeps to XPutImage.
  static std::unique_ptr<XBandPainter> Create(_XDisplay* display,
                                              unsigned long window,
                                              void* visual, int depth,
                                              int width,
                                              bool shared_memory = true);
  ~XBandPainter();
  XBandPainter(const XBandPainter&) = delete;
  XBandPainter& operator=(const XBandPainter&) = delete;

  // Paints `area` (window coordinates) with `paint`, which draws in window
  // coordinates and is clipped to one band at a time. Sent, not flushed.
  void Paint(const Rect& area, const PaintFunction& paint);

  // Whether the bands go through a shared-memory segment.
  bool shared_memory() const { return segment_ != nullptr; }

 private:
  struct Segment;

  XBandPainter(_XDisplay* display, unsigned long window, void* gc);
  // The most pixels one band holds.
  int BandPixels() const;
  // Room for `pixels` pixels to draw into: in the segment, where the server
  // has copied out the bands sent from there (waiting for it if it has
  // not), else in band_.
  uint32_t* Room(size_t pixels);
  // Notes that the band drawn in the segment's last room went to the server
  // as request `serial`.
  void Sent(unsigned long serial);
  // Waits until the server has taken in request `serial`.
  void WaitFor(unsigned long serial);

  _XDisplay* display_;
  unsigned long window_;
  void* gc_;                    // Xlib's GC
  std::vector<uint32_t> band_;  // reused from paint to paint
  std::unique_ptr<Segment> segment_;
};

}  // namespace mozaru::platform
