#pragma once

#include <cairomm/context.h>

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

  // Whether the form waits for something read on another thread (the
  // picture of a puzzle's start). It is not painted meanwhile: the window
  // keeps what it shows. The reader wakes the host when it is done, and
  // the host then calls Arrived on its own thread: the form takes what was
  // read and says whether it still waits.
  virtual bool Waiting() const = 0;
  virtual bool Arrived() = 0;
  // Stops waiting, for a host that closes: the form is not painted again.
  virtual void Abandon() = 0;
  // Paints what lies in `area`; `cr` is clipped to it or to less.
  virtual void Paint(const Cairo::RefPtr<Cairo::Context>& cr,
                     const Rect& area) const = 0;

  // The dismissal rules: whether a press or a move at (x, y) ends the
  // saver, and the same for the windows that cover the other monitors,
  // which are background everywhere.
  virtual bool ButtonPressed(int x, int y) const = 0;
  virtual bool PointerMoved(int x, int y) const = 0;
  virtual bool ButtonPressedOutside() const = 0;
  virtual bool PointerMovedOutside() const = 0;
};

}  // namespace mozaru::platform
