#pragma once

#include <memory>
#include <vector>

#include "base/result.h"
#include "platform/cairo_ref.h"
#include "platform/host_window.h"
#include "platform/x11/x_band.h"
#include "platform/x11/x_connection.h"

namespace mozaru::platform {

// An X window drawn in by a module: one that a host lends it, the root
// window, or a window of its own. It follows the window's size and asks to
// close when the window goes away. Dismissal, the pointer and locking
// belong to the host: no key or pointer events are selected on a window
// that is lent, and the cursor is never touched.
class XWindow : public HostWindow, private XConnection::Listener {
 public:
  enum class Kind { kLent, kRoot, kOwn };

  // `xid` names a lent window. Says why not when the window cannot be drawn
  // in.
  static Result<std::unique_ptr<XWindow>> Open(XConnection& connection,
                                               Kind kind, unsigned long xid);
  ~XWindow() override;
  XWindow(const XWindow&) = delete;
  XWindow& operator=(const XWindow&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  void Show() override;
  void Paint(const std::vector<Rect>& areas, const Draw& draw) override;

 private:
  XWindow(XConnection& connection, unsigned long xid, bool own, Surface surface,
          std::unique_ptr<XBandPainter> painter, int width, int height);

  void OnXEvent(const _XEvent& event) override;
  void Resize(int width, int height);

  XConnection& connection_;
  unsigned long xid_;
  bool own_;  // false when the window belongs to someone else
  // The window through cairo-xlib: for painting where the band painter
  // cannot (a visual whose pixels are not cairo's).
  Surface surface_;
  std::unique_ptr<XBandPainter> painter_;
  int width_;
  int height_;
  bool gone_ = false;
  std::vector<Rect> exposed_;
};

}  // namespace mozaru::platform
