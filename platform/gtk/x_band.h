#pragma once

#include <cairomm/context.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/geometry.h"

// Xlib's Display, without Xlib's macros in every file that paints.
struct _XDisplay;

namespace mozaru::platform {

// Paints areas of an X window from the client's memory, a band of rows at a
// time: each band is drawn into one small image and sent with XPutImage.
// The X server keeps no picture of ours (no double-buffer pixmap, no
// shared-memory segment) and nothing is ever read back from the window, so
// what a paint costs is the drawing of the band and one copy to the server.
class XBandPainter {
 public:
  using PaintFunction =
      std::function<void(const Cairo::RefPtr<Cairo::Context>& cr)>;

  // `visual` is the window's Xlib Visual. Null when it is not one whose pixels
  // are cairo's 32-bit RGB (a 24-bit TrueColor visual, as nearly every X server
  // has); the caller then draws through cairo-xlib.
  static std::unique_ptr<XBandPainter> Create(_XDisplay* display,
                                              unsigned long window,
                                              void* visual, int depth);
  ~XBandPainter();
  XBandPainter(const XBandPainter&) = delete;
  XBandPainter& operator=(const XBandPainter&) = delete;

  // Paints `area` (window coordinates) with `paint`, which draws in window
  // coordinates and is clipped to one band at a time. Sent, not flushed.
  void Paint(const Rect& area, const PaintFunction& paint);

 private:
  XBandPainter(_XDisplay* display, unsigned long window, void* gc);

  _XDisplay* display_;
  unsigned long window_;
  void* gc_;                    // Xlib's GC
  std::vector<uint32_t> band_;  // reused from paint to paint
};

}  // namespace mozaru::platform
