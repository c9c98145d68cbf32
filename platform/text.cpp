#include "platform/text.h"

#include <glibmm/ustring.h>
#include <pango/pangocairo.h>
#include <pangomm/init.h>
#include <pangomm/layout.h>

#include <cmath>
#include <mutex>

#include "base/utf.h"

namespace mozaru::platform {
namespace {

void InitPango() {
  static std::once_flag once;
  std::call_once(once, [] { Pango::init(); });
}

Pango::FontDescription Describe(const Font& font) {
  Pango::FontDescription description(font.families);
  description.set_absolute_size(font.pixel_size * PANGO_SCALE);
  description.set_weight(font.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
  description.set_style(font.italic ? Pango::STYLE_ITALIC
                                    : Pango::STYLE_NORMAL);
  return description;
}

Glib::RefPtr<Pango::Layout> MakeLayout(const Cairo::RefPtr<Cairo::Context>& cr,
                                       const Font& font) {
  InitPango();
  Glib::RefPtr<Pango::Layout> layout = Pango::Layout::create(cr);
  layout->set_font_description(Describe(font));
  return layout;
}

void SetColour(const Cairo::RefPtr<Cairo::Context>& cr, Rgb colour) {
  cr->set_source_rgb(colour.red / 255.0, colour.green / 255.0,
                     colour.blue / 255.0);
}

}  // namespace

TextLine::TextLine(const Font& font, std::string_view utf8)
    : font_size_(font.pixel_size) {
  InitPango();
  // A context of its own, so a line can be laid out before any surface
  // exists and drawn on any of them.
  layout_ = Pango::Layout::create(Glib::wrap(
      pango_font_map_create_context(pango_cairo_font_map_get_default())));
  layout_->set_font_description(Describe(font));
  layout_->set_text(Glib::ustring(std::string(utf8)));
  Pango::Rectangle ink;
  Pango::Rectangle logical;
  layout_->get_pixel_extents(ink, logical);
  width_ = logical.get_width();
  left_ = logical.get_x();
  top_ = logical.get_y();
}

int TextLine::OffsetIn(int box_width, Align align) const {
  if (align == Align::kCenter) return (box_width - width_) / 2;
  if (align == Align::kRight) return box_width - width_;
  return 0;
}

void TextLine::Rasterize(int box_width, int box_height, Align align) const {
  if (mask_.box_width == box_width && mask_.box_height == box_height &&
      mask_.align == align) {
    return;
  }
  mask_ = Mask{{}, {}, box_width, box_height, align};
  Pango::Rectangle ink;
  Pango::Rectangle logical;
  layout_->get_pixel_extents(ink, logical);
  if (ink.get_width() <= 0 || ink.get_height() <= 0) return;
  // Room on each side, since a glyph's pixels may reach past its ink box
  // (by more in bold, which cairo makes by widening the outline);
  // nothing outside the box is kept. Rectangles relative to the layout's
  // origin.
  const Rect box{left_ - OffsetIn(box_width, align), top_, box_width,
                 box_height};
  const int margin = font_size_ / 4 + 2;
  const Rect kept =
      Rect{ink.get_x() - margin, ink.get_y() - margin,
           ink.get_width() + 2 * margin, ink.get_height() + 2 * margin}
          .Intersect(box);
  if (kept.Empty()) return;
  mask_.origin = {kept.left, kept.top};
  mask_.surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_A8, kept.width, kept.height);
  Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(mask_.surface);
  // The layout's origin at whole pixels, as in Draw: cairo rounds each
  // glyph's position to whole pixels, so the glyphs land on the same
  // pixels of the mask as they would on the target.
  cr->translate(-kept.left, -kept.top);
  cr->rectangle(box.left, box.top, box.width, box.height);
  cr->clip();
  cr->set_source_rgb(1, 1, 1);
  cr->move_to(0, 0);
  pango_cairo_show_layout(cr->cobj(), layout_->gobj());
  mask_.surface->flush();
}

void TextLine::Draw(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& box,
                    Rgb colour, Align align) const {
  Rasterize(box.width, box.height, align);
  if (!mask_.surface) return;
  const int x = box.left + OffsetIn(box.width, align) - left_;
  const int y = box.top - top_;
  cr->save();
  SetColour(cr, colour);
  cr->mask(mask_.surface, x + mask_.origin.left, y + mask_.origin.top);
  cr->restore();
}

VerticalForm VerticalFormOf(char16_t c) {
  switch (c) {
    case u'、':
    case u'。':
    case u'，':
    case u'．':
      return VerticalForm::kTopRight;
    case u'ぁ':
    case u'ぃ':
    case u'ぅ':
    case u'ぇ':
    case u'ぉ':
    case u'っ':
    case u'ゃ':
    case u'ゅ':
    case u'ょ':
    case u'ゎ':
    case u'ァ':
    case u'ィ':
    case u'ゥ':
    case u'ェ':
    case u'ォ':
    case u'ッ':
    case u'ャ':
    case u'ュ':
    case u'ョ':
    case u'ヮ':
    case u'ヵ':
    case u'ヶ':
      return VerticalForm::kSmallKana;
    case u'ー':
    case u'－':
    case u'―':
    case u'‐':
    case u'～':
    case u'〜':
    case u'…':
    case u'‥':
    case u'＝':
    case u'「':
    case u'」':
    case u'『':
    case u'』':
    case u'（':
    case u'）':
    case u'［':
    case u'］':
    case u'｛':
    case u'｝':
    case u'〔':
    case u'〕':
    case u'【':
    case u'】':
    case u'〈':
    case u'〉':
    case u'《':
    case u'》':
    case u'＜':
    case u'＞':
    case u'：':
    case u'；':
      return VerticalForm::kRotated;
    default:
      break;
  }
  // Half-width letters and signs lie on their side, as in printed
  // vertical text.
  if (c >= 0x21 && c <= 0x7E) return VerticalForm::kRotated;
  return VerticalForm::kUpright;
}

void DrawVerticalText(const Cairo::RefPtr<Cairo::Context>& cr, int x, int y,
                      std::u16string_view text, const Font& font, Rgb colour) {
  if (text.empty()) return;
  const double cell = font.pixel_size;
  Glib::RefPtr<Pango::Layout> layout = MakeLayout(cr, font);
  cr->save();
  SetColour(cr, colour);
  // One cell per character: a surrogate pair is drawn whole in one cell.
  size_t row = 0;
  for (size_t i = 0; i < text.size(); i += CharacterUnits(text, i), ++row) {
    const char16_t c = text[i];
    layout->set_text(Utf16ToUtf8(text.substr(i, CharacterUnits(text, i))));
    Pango::Rectangle ink;
    Pango::Rectangle logical;
    layout->get_pixel_extents(ink, logical);
    const double cell_left = x - cell;
    const double cell_top = y + cell * static_cast<double>(row);
    // Centre the character's logical box in its cell.
    double dx =
        cell_left + (cell - logical.get_width()) / 2.0 - logical.get_x();
    double dy =
        cell_top + (cell - logical.get_height()) / 2.0 - logical.get_y();
    cr->save();
    switch (VerticalFormOf(c)) {
      case VerticalForm::kRotated:
        // Turn a quarter clockwise about the cell's centre.
        cr->translate(cell_left + cell / 2, cell_top + cell / 2);
        cr->rotate(M_PI / 2);
        cr->translate(-(cell_left + cell / 2), -(cell_top + cell / 2));
        break;
      case VerticalForm::kTopRight:
        // Move the mark's ink to the top right corner of its cell.
        dx = cell_left + cell * 0.9 - (ink.get_x() + ink.get_width());
        dy = cell_top + cell * 0.1 - ink.get_y();
        break;
      case VerticalForm::kSmallKana:
        dx += cell * 0.1;
        dy -= cell * 0.1;
        break;
      case VerticalForm::kUpright:
        break;
    }
    cr->move_to(dx, dy);
    layout->show_in_cairo_context(cr);
    cr->restore();
  }
  cr->restore();
}

}  // namespace mozaru::platform
