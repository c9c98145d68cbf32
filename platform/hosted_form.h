#pragma once

#include <cairo.h>

#include <optional>

#include "base/geometry.h"

namespace mozaru::platform {

// What a window host (platform/window_host.h) runs, in the manner of a
// screen-saver module: the host owns the window, the clock, the ticks and
// the painting; the form answers a tick, paints an area and decides which
// pointer events end it. Coordinates are the form's own, from its top-left
// corner at the size it is laid out at.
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

  // Whether the host paints the form scaled (in a window of another size,
  // or on a screen of several device pixels a pixel) rather than pixel for
  // pixel. Told once the form is made, before anything else, and whenever
  // it changes: a form painted pixel for pixel may keep its picture only in
  // part and read it again band by band for what else it must repaint.
  virtual void PaintedScaled(bool scaled) = 0;

  // Whether the form waits for something read on another thread (the
  // picture of a puzzle's start). It is painted meanwhile only band by band
  // (Band): elsewhere the window keeps what it shows. The reader wakes the
  // host whenever it has something, and the host then calls Arrived on its
  // own thread: the form takes what was read and says whether it still
  // waits.
  virtual bool Waiting() const = 0;
  virtual bool Arrived() = 0;
  // While the form waits for a picture that comes band by band: the rows of
  // the form, across its width, that it can paint now from the band it
  // holds; nothing when it holds none. The host paints there what it must
  // repaint, then hands the band back: the reader goes on, and wakes the
  // host again.
  virtual std::optional<Rect> Band() const = 0;
  virtual void BandPainted() = 0;
  // Whether Paint can draw all of `area` now. When it cannot, the host asks
  // it to read its picture again (ReadAgain) and paints `area` band by band.
  virtual bool CanPaint(const Rect& area) const = 0;
  virtual void ReadAgain() = 0;
  // Stops waiting, for a host that closes: the form is not painted again.
  virtual void Abandon() = 0;
  // Paints what lies in `area`; `cr` is clipped to it or to less.
  virtual void Paint(cairo_t* cr, const Rect& area) const = 0;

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
