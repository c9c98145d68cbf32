#pragma once

#include <cairo.h>

#include "base/geometry.h"
#include "platform/band_source.h"

namespace mozaru::platform {

// What a window host (platform/window_host.h) runs, in the manner of a
// screen-saver module: the host owns the window, the clock, the ticks and
// the painting; the form answers a tick, paints an area and decides which
// pointer events end it. A form that reads its picture on another thread
// hands the host a band source as well (platform/band_source.h). Coordinates
// are the form's own, from its top-left corner at the size it is laid out at.
class HostedForm {
 public:
  virtual ~HostedForm() = default;

  // The size the form is laid out at; the host scales it to its window.
  virtual int width() const = 0;
  virtual int height() const = 0;

  // The step interval, and how many of the coming ticks change nothing on
  // the screen (the host sleeps through them and runs them late, at once).
  virtual int interval_ms() const = 0;
  virtual int QuietTicks() const = 0;
  // One step of the clock.
  virtual void Tick() = 0;
  // Work left for when the window is idle after its first frame.
  virtual void Idle() = 0;
  // What changed since the last call.
  virtual Damage TakeDamage() = 0;

  // Paints what lies in `area`; `cr` is clipped to it or to less. A form
  // without a band source (band_source) can paint any area at any time.
  virtual void Paint(cairo_t* cr, const Rect& area) const = 0;
  // What reads the form's picture band by band, for a form that keeps it
  // only in part or reads it while the host serves events; null for one
  // that has all of it at hand. Asked once, when the form is made; it lives
  // as long as the form.
  virtual BandSource* band_source() { return nullptr; }

  // The dismissal rules: whether a press or a move at (x, y) ends the
  // saver, and the same for the windows that cover the other monitors,
  // which are background everywhere.
  virtual bool ButtonPressed(int x, int y) const = 0;
  virtual bool PointerMoved(int x, int y) const = 0;
  virtual bool ButtonPressedOutside() const = 0;
  virtual bool PointerMovedOutside() const = 0;
  // The rule for the keyboard focus, where the window system reports it
  // instead of letting the saver hold the keyboard: told each time whether
  // one of the saver's windows now has the focus, and asked, once the
  // changes have settled, whether where it went ends the saver.
  virtual void FocusChanged(bool ours) = 0;
  virtual bool FocusGone() const = 0;
};

}  // namespace mozaru::platform
