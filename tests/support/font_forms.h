// Where a font puts a character's ink when HarfBuzz alone shapes it, read
// from the font itself, and where a picture shows ink: tests compare the
// two to tell a vertical form from a horizontal one. Also vertical text set
// anew character by character, to compare kept masks with.
#ifndef MOZARU_TESTS_SUPPORT_FONT_FORMS_H_
#define MOZARU_TESTS_SUPPORT_FONT_FORMS_H_

#include <ostream>
#include <string>
#include <string_view>

#include "base/colour.h"
#include "base/geometry.h"
#include "platform/cairo_ref.h"
#include "platform/text.h"

namespace mozaru::test {

// A box in pixels relative to a cell's top left corner; empty when left is
// not less than right.
struct InkBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }
  // The largest distance between matching edges.
  double Distance(const InkBox& other) const;
  InkBox ClippedTo(double cell) const;
};
std::ostream& operator<<(std::ostream& out, const InkBox& box);

enum class Direction { kTopToBottom, kLeftToRight };

// The ink box of `utf8` (one character) in a square cell as high as the
// font's pixel size, in the face Pango picks for it from `font`'s list,
// shaped by HarfBuzz in `direction` with the font's default features (top
// to bottom, these include the vertical forms). Top to bottom the glyph
// hangs from the cell's vertical centre line at its vertical origin; left
// to right it stands on the baseline of an em box that fills the cell.
// Outlines as the font has them, so without the widening of a bold made by
// the renderer.
InkBox FontInk(const platform::Font& font, const std::string& utf8,
               Direction direction);

// The box of the pixels in `cell` of `surface` (RGB24) whose colour is not
// `background`, relative to the cell's top left corner.
InkBox InkIn(const platform::Surface& surface, const Rect& cell,
             Rgb background);

// Sets text top to bottom in the cells platform::VerticalText uses, every
// character shaped anew by a setter of its own: what kept masks must match.
// x is the column's right edge, y the top of the first cell.
void DrawVerticalText(cairo_t* cr, int x, int y, std::u16string_view text,
                      const platform::Font& font, Rgb colour);

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_FONT_FORMS_H_
