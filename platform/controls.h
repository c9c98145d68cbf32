#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/colour.h"
#include "base/geometry.h"
#include "platform/cairo_ref.h"
#include "platform/text.h"

namespace mozaru::platform {

// A light control of a form: a rectangle that can be hidden and paints
// itself in form coordinates.
class Control {
 public:
  explicit Control(Rect bounds) : bounds_(bounds) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const Rect& bounds() const { return bounds_; }
  void set_bounds(const Rect& bounds) { bounds_ = bounds; }
  bool visible() const { return visible_; }
  void set_visible(bool visible) { visible_ = visible; }

  virtual void Paint(cairo_t* cr) const = 0;
  // Whether Paint covers every pixel of the bounds with opaque paint, so
  // that nothing painted before it shows there.
  virtual bool Opaque() const { return false; }

 private:
  Rect bounds_;
  bool visible_ = true;
};

// Shows a picture stretched over the whole control. The picture is scaled
// once, when it is set, never while painting.
class PictureControl : public Control {
 public:
  using Control::Control;
  // Shows `picture`, scaled to the control's size when it has another, or
  // none when cairo refuses the scaled copy.
  Status set_picture(const Surface& picture);
  bool has_picture() const { return static_cast<bool>(picture_); }
  // Fills the control with `colour` while it has no picture: what shows
  // when there is no memory for one.
  void set_plain(Rgb colour) { plain_ = colour; }
  // Whether Paint covers the control: with a picture or its plain fill.
  bool Fills() const { return picture_ || plain_; }
  // Leaves the control without a picture and hands the old one over.
  Surface TakePicture() { return std::move(picture_); }
  void Paint(cairo_t* cr) const override;
  bool Opaque() const override;

 private:
  Surface picture_;
  std::optional<Rgb> plain_;
};

// The saver form's background picture: whole, as a PictureControl shows
// it, or, for a window that paints the form pixel for pixel, kept only in
// the areas that the form repaints between two full repaints. A full repaint
// then paints it from the band of rows that is being read (BandStream), and
// the kept areas are copied out of the bands as they pass, so that the
// picture is never whole in memory. Both ways give the same pixels.
class BackgroundControl : public PictureControl {
 public:
  using PictureControl::PictureControl;

  // Keeps whole pictures from now on (set_picture); drops the kept areas.
  void KeepWhole();
  // Keeps only `areas` (inside the control) from now on; drops a whole
  // picture. Their pixels are unset until bands have passed over them.
  void KeepOnly(const std::vector<Rect>& areas);
  bool keeps_whole() const { return !kept_only_; }

  // Paints from a band of rows of the picture, rows [top, top + rows) of
  // the control, until EndBand, and copies what of the kept areas lies in
  // them. The memory must stay until then. Fails, showing no band, when
  // cairo refuses a surface over it.
  Status ShowBand(unsigned char* data, ptrdiff_t stride, int top, int rows);
  void EndBand();
  // Whether the band's rows, or else the kept areas, hold every part.
  bool CanPaint(const std::vector<Rect>& parts) const;

  void Paint(cairo_t* cr) const override;
  bool Opaque() const override;

 private:
  struct Kept {
    Rect area;
    Surface pixels;
  };

  bool kept_only_ = false;
  std::vector<Kept> kept_;
  Surface band_;
  int band_top_ = 0;
};

// A filled rectangle.
class ShapeControl : public Control {
 public:
  ShapeControl(Rect bounds, Rgb brush) : Control(bounds), brush_(brush) {}
  void Paint(cairo_t* cr) const override;
  bool Opaque() const override { return true; }

 private:
  Rgb brush_;
};

// One line of text at the top of its box; opaque labels fill their box with
// their colour first.
class LabelControl : public Control {
 public:
  LabelControl(Rect bounds, Font font, Align align)
      : Control(bounds), font_(std::move(font)), align_(align) {}

  void set_caption(std::string utf8);
  void set_colour(std::optional<Rgb> background) { colour_ = background; }
  void set_text_colour(Rgb colour) { text_colour_ = colour; }
  // Keeps up to `count` captions laid out, for a label whose captions come
  // back again and again (a counter): a caption seen before is drawn
  // without laying it out anew.
  void KeepLaidOut(size_t count) { kept_limit_ = count; }
  // Lays a caption the label will show later out now, among the kept ones,
  // and draws its mask: laying out one line after another is several times
  // cheaper than one line a tick, when everything it touches has gone cold.
  void LayOutAhead(const std::string& utf8) const;
  // Lays the caption out now rather than at the first paint.
  void Prepare() const;
  void Paint(cairo_t* cr) const override;
  bool Opaque() const override { return colour_.has_value(); }

 private:
  Font font_;
  Align align_;
  std::string caption_;
  size_t kept_limit_ = 0;
  const TextLine& Kept(const std::string& utf8) const;

  mutable std::map<std::string, TextLine> kept_;
  mutable std::optional<TextLine> own_line_;
  mutable const TextLine* line_ = nullptr;  // laid out on first paint
  std::optional<Rgb> colour_;               // none: transparent
  Rgb text_colour_ = kBlack;
};

// A picture control with a drawing surface of its own: what is drawn on it
// stays until it is painted over. Its text is set by `text`, which strips
// with the same font may share. While cairo refuses its surface (memory
// ran out) nothing is drawn on it and it paints nothing; each drawing tries
// to make it again.
class StripCanvas : public Control {
 public:
  StripCanvas(Rect bounds, std::shared_ptr<VerticalText> text);

  // A solid brush fills rectangles and puts a box behind text; a clear
  // brush (nullopt) does neither.
  void set_brush(std::optional<Rgb> brush) { brush_ = brush; }
  void set_text_colour(Rgb colour) { text_colour_ = colour; }
  void FillRect(const Rect& rect);
  void FillAll() { FillRect({0, 0, bounds().width, bounds().height}); }
  // Vertical text: x is the right edge of its column, y its top.
  void TextOut(int x, int y, std::u16string_view text);
  void Paint(cairo_t* cr) const override;
  bool Opaque() const override;

 private:
  Status MakeSurface();
  // A context on the surface, made first when there is none.
  Result<Context> Canvas();

  std::shared_ptr<VerticalText> text_;
  Surface surface_;
  std::optional<Rgb> brush_;
  Rgb text_colour_ = kBlack;
};

// The controls of one form in paint order, back to front.
class ControlList {
 public:
  void Add(Control* control) { controls_.push_back(control); }

  // Paints what lies in `clip`, or everything. A clip that lies wholly in
  // an opaque control starts at the top-most such control: what it covers
  // is not painted only to be painted over.
  void Paint(cairo_t* cr, const std::optional<Rect>& clip = std::nullopt) const;

  // The parts of `area` that no visible opaque control painted after
  // `below` covers.
  std::vector<Rect> Uncovered(const Rect& area, const Control& below) const;

  // The top-most visible control under the point, or nullptr.
  const Control* HitTest(int x, int y) const;

 private:
  std::vector<Control*> controls_;
};

bool Intersects(const Rect& a, const Rect& b);

}  // namespace mozaru::platform
