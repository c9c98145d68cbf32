#pragma once

#include <optional>

#include "base/geometry.h"

namespace mozaru::platform {

// What a hosted form (platform/hosted_form.h) hands its host when it reads
// its picture on another thread and may keep it only in part: the host asks
// it whether the form waits, paints it band by band meanwhile and has it
// read again what it no longer holds. Coordinates are the form's own.
class BandSource {
 public:
  virtual ~BandSource() = default;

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
  // own thread: the source takes what was read and says whether the form
  // still waits.
  virtual bool Waiting() const = 0;
  virtual bool Arrived() = 0;
  // While the form waits for a picture that comes band by band: the rows of
  // the form, across its width, that it can paint now from the band held;
  // nothing when none is held. The host paints there what it must repaint,
  // then hands the band back: the reader goes on, and wakes the host again.
  virtual std::optional<Rect> Band() const = 0;
  virtual void BandPainted() = 0;
  // Whether the form can paint all of `area` now. When it cannot, the host
  // asks for its picture again (ReadAgain) and paints `area` band by band.
  virtual bool CanPaint(const Rect& area) const = 0;
  virtual void ReadAgain() = 0;
  // Stops waiting, for a host that closes: the form is not painted again.
  virtual void Abandon() = 0;
};

}  // namespace mozaru::platform
