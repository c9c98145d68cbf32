#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/colour.h"
#include "base/geometry.h"
#include "base/result.h"
#include "platform/cairo_ref.h"
#include "platform/handle.h"

namespace mozaru::platform {

class FontPages;

// A font as the form asks for it: a list of faces, the named one first and
// its stand-ins after it, because fontconfig does not alias the Windows
// Japanese face names by itself.
struct Font {
  std::string families;
  int pixel_size = 12;
  bool bold = false;
  bool italic = false;
  // Told what text is set in the font, so that its files' pages go back
  // (font_pages.h); none keeps them.
  FontPages* pages = nullptr;
};

// The faces the saver and its dialogs name, each with its stand-ins.
inline constexpr char kPMinchoFamilies[] =
    "ＭＳ Ｐ明朝, IPAPMincho, IPAMincho, Noto Serif CJK JP, serif";
inline constexpr char kPGothicFamilies[] =
    "ＭＳ Ｐゴシック, IPAPGothic, IPAGothic, Noto Sans CJK JP, sans-serif";
inline constexpr char kGothicFamilies[] =
    "ＭＳ ゴシック, IPAGothic, Noto Sans CJK JP, monospace";

enum class Align { kLeft, kCenter, kRight };

using Layout = Handle<PangoLayout, g_object_ref, g_object_unref>;

// Lays the layout's text out in the font.
void SetFont(PangoLayout* layout, const Font& font);

// One line of text laid out once and drawn as often as needed: laying text
// out is what costs, so a label keeps its line until its caption changes.
// The glyphs are drawn once into a coverage mask and every Draw paints its
// colour through that mask, which costs a fraction of drawing glyphs. The
// mask is drawn with the box's clip in place, since cairo sets the pixels of
// a glyph that crosses a clip a little differently. Drawn scaled, the line
// draws its glyphs at the size they come out instead.
class TextLine {
 public:
  TextLine(const Font& font, std::string_view utf8);

  // Draws the line with its top at box.top, placed across the box as
  // `align` says, clipped to the box.
  void Draw(cairo_t* cr, const Rect& box, Rgb colour, Align align) const;

  // Draws the glyphs into the mask for boxes of this size now, rather than
  // at the first Draw; fails when cairo refuses the mask, and Draw then
  // draws the glyphs themselves.
  Status Rasterize(int box_width, int box_height, Align align) const;

 private:
  int OffsetIn(int box_width, Align align) const;

  Layout layout_;
  FontPages* pages_;
  int font_size_ = 0;
  int width_ = 0;
  int left_ = 0;  // of the logical box, relative to the layout's origin
  int top_ = 0;
  // The glyphs' coverage, with its top left corner at `origin` relative to
  // the layout's origin, and the box it was clipped to; no surface for a
  // line without ink.
  struct Mask {
    Surface surface;
    Point origin;
    int box_width = -1;
    int box_height = -1;
    Align align = Align::kLeft;
  };
  mutable Mask mask_;
};

// Sets the characters of vertical text one at a time, each in a square cell
// as high as the font's pixel size. Each is shaped for vertical text, so
// the font's own vertical forms and vertical metrics place it: kanji and
// kana upright, 、。 at the top right, the long vowel mark as a vertical
// bar, brackets turned, small kana moved up and right. Latin letters and
// signs the font has no vertical form for lie on their side.
class VerticalSetter {
 public:
  // Made for the font options of `target`'s surface; sets on any context
  // whose user space is that surface's pixels moved by whole pixels. Fails
  // when cairo refuses the contexts it is made with.
  static Result<VerticalSetter> Create(cairo_t* target, const Font& font);

  // Sets one character (a surrogate pair whole) in the cell with its top
  // left corner at (cell_left, cell_top), in the context's source.
  void Show(cairo_t* cr, std::u16string_view character, double cell_left,
            double cell_top);

  // Whether the character lies on its side in the column.
  bool OnItsSide(std::u16string_view character);

 private:
  struct Shaped {
    PangoLayoutLine* line = nullptr;
    bool turned = false;  // set in the turned frame of vertical text
  };
  // The line a character is set from, its fonts noted (font_pages.h).
  Shaped Shape(std::u16string_view character);
  // Which of the layouts sets it.
  Shaped Choose(std::u16string_view character);

  VerticalSetter(Layout natural, Layout upright, Layout flat, const Font& font);

  Layout natural_;  // Pango decides what stands upright
  Layout upright_;  // everything shaped top to bottom
  Layout flat_;     // a line of horizontal text
  FontPages* pages_;
  int cell_;
};

// Sets text as VerticalSetter does and keeps every character it sets a
// second time as its coverage in its cell, so that from then on it is
// painted through that mask without being shaped: the strips of a form
// share one, since their characters come back from puzzle to puzzle (the
// kana above all). Characters on their side are set anew every time. Keeps
// at most `limit` characters and starts again when full.
class VerticalText {
 public:
  explicit VerticalText(Font font, size_t limit = 1024);

  const Font& font() const { return font_; }
  // Draws text top to bottom in one column of square cells as high as the
  // font's pixel size: x is the column's right edge, y the top of the first
  // cell. Only on an unscaled, unclipped context of an image surface (cairo
  // sets the pixels of a glyph that crosses a clip a little differently;
  // the edges of the surface are no such clip). Draws nothing when cairo
  // refuses what the first text on a target is set with.
  Status Draw(cairo_t* cr, int x, int y, std::u16string_view text, Rgb colour);

 private:
  struct Cell {
    // Seen once so far, no ink, a mask, or set anew every time.
    enum class Kind { kSeen, kEmpty, kMask, kDirect } kind = Kind::kSeen;
    Surface mask;
    Point origin;  // of the mask, relative to the cell's top left corner
  };
  Cell& Find(std::u16string_view character);

  Font font_;
  size_t limit_;
  std::optional<VerticalSetter> setter_;  // made for the first target
  std::unordered_map<std::u16string, Cell> cells_;
};

}  // namespace mozaru::platform
