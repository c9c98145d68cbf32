#include "platform/text.h"

#include <glibmm/ustring.h>
#include <pango/pangocairo.h>
#include <pangomm/init.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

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

// Whether the context puts user space on the target's pixels one to one,
// moved by whole pixels: only there does a mask land on the pixels its
// glyphs would have set.
bool OnWholePixels(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_matrix_t matrix;
  cairo_get_matrix(cr->cobj(), &matrix);
  if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0) {
    return false;
  }
  double scale_x = 0;
  double scale_y = 0;
  cairo_surface_get_device_scale(cairo_get_target(cr->cobj()), &scale_x,
                                 &scale_y);
  if (scale_x != 1 || scale_y != 1) return false;
  double x = 0;
  double y = 0;
  cairo_user_to_device(cr->cobj(), &x, &y);
  return x == std::floor(x) && y == std::floor(y);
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
  const int x = box.left + OffsetIn(box.width, align) - left_;
  const int y = box.top - top_;
  cr->save();
  SetColour(cr, colour);
  if (OnWholePixels(cr)) {
    Rasterize(box.width, box.height, align);
    if (mask_.surface) {
      cr->mask(mask_.surface, x + mask_.origin.left, y + mask_.origin.top);
    }
  } else {
    // Scaled (a small preview, a screen of several device pixels to a
    // pixel): the glyphs are made at the size they come out.
    cr->move_to(x, y);
    pango_cairo_show_layout(cr->cobj(), layout_->gobj());
  }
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

namespace {

// Where a character's layout is shown in its cell (the pen position) and
// whether it lies on its side; the layout holds the character.
struct Pen {
  double x = 0;
  double y = 0;
  bool rotated = false;
  Pango::Rectangle ink;  // of the layout, relative to its origin
};

Pen PenInCell(const Glib::RefPtr<Pango::Layout>& layout, char16_t c,
              double cell_left, double cell_top, double cell) {
  Pen pen;
  Pango::Rectangle logical;
  layout->get_pixel_extents(pen.ink, logical);
  // Centre the character's logical box in its cell.
  pen.x = cell_left + (cell - logical.get_width()) / 2.0 - logical.get_x();
  pen.y = cell_top + (cell - logical.get_height()) / 2.0 - logical.get_y();
  switch (VerticalFormOf(c)) {
    case VerticalForm::kRotated:
      pen.rotated = true;
      break;
    case VerticalForm::kTopRight:
      // Move the mark's ink to the top right corner of its cell.
      pen.x = cell_left + cell * 0.9 - (pen.ink.get_x() + pen.ink.get_width());
      pen.y = cell_top + cell * 0.1 - pen.ink.get_y();
      break;
    case VerticalForm::kSmallKana:
      pen.x += cell * 0.1;
      pen.y -= cell * 0.1;
      break;
    case VerticalForm::kUpright:
      break;
  }
  return pen;
}

void ShowInCell(const Cairo::RefPtr<Cairo::Context>& cr,
                const Glib::RefPtr<Pango::Layout>& layout, const Pen& pen,
                double cell_left, double cell_top, double cell) {
  cr->save();
  if (pen.rotated) {
    // Turn a quarter clockwise about the cell's centre.
    cr->translate(cell_left + cell / 2, cell_top + cell / 2);
    cr->rotate(M_PI / 2);
    cr->translate(-(cell_left + cell / 2), -(cell_top + cell / 2));
  }
  cr->move_to(pen.x, pen.y);
  layout->show_in_cairo_context(cr);
  cr->restore();
}

// The smallest box holding every pixel of the mask that is not clear, in
// the mask's pixels; empty when all are clear.
Rect Inked(const Cairo::RefPtr<Cairo::ImageSurface>& mask) {
  const int width = mask->get_width();
  const int height = mask->get_height();
  int left = width;
  int top = height;
  int right = 0;
  int bottom = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = mask->get_data() + y * mask->get_stride();
    for (int x = 0; x < width; ++x) {
      if (row[x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = y + 1;
    }
  }
  if (right <= left) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace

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
    layout->set_text(Utf16ToUtf8(text.substr(i, CharacterUnits(text, i))));
    const double cell_left = x - cell;
    const double cell_top = y + cell * static_cast<double>(row);
    ShowInCell(cr, layout,
               PenInCell(layout, text[i], cell_left, cell_top, cell), cell_left,
               cell_top, cell);
  }
  cr->restore();
}

VerticalText::VerticalText(Font font, size_t limit)
    : font_(std::move(font)), limit_(limit) {}

const VerticalText::Cell& VerticalText::Find(
    const Cairo::RefPtr<Cairo::Context>& cr, std::u16string_view character) {
  if (!layout_) layout_ = MakeLayout(cr, font_);
  auto found = cells_.find(std::u16string(character));
  if (found == cells_.end()) {
    // Set anew the first time: many characters come only once, and a mask
    // costs more than drawing them.
    if (cells_.size() >= limit_) cells_.clear();
    return cells_[std::u16string(character)];
  }
  Cell& cell = found->second;
  if (cell.kind != Cell::Kind::kSeen) return cell;
  cell.kind = Cell::Kind::kEmpty;
  layout_->set_text(Utf16ToUtf8(character));
  const double size = font_.pixel_size;
  const Pen pen = PenInCell(layout_, character[0], 0, 0, size);
  if (pen.rotated) {
    cell.kind = Cell::Kind::kDirect;
    return cell;
  }
  if (pen.ink.get_width() <= 0 || pen.ink.get_height() <= 0) return cell;
  // Drawn with room around the ink box (a glyph's pixels may reach past it,
  // more so in bold), then cut down to the pixels it set. The pen keeps its
  // fraction of a pixel: cairo rounds each glyph's position to whole pixels,
  // so the glyph lands on the same pixels as in its cell.
  const int margin = font_.pixel_size / 4 + 2;
  const Rect room{
      static_cast<int>(std::floor(pen.x + pen.ink.get_x())) - margin,
      static_cast<int>(std::floor(pen.y + pen.ink.get_y())) - margin,
      pen.ink.get_width() + 2 * margin + 1,
      pen.ink.get_height() + 2 * margin + 1};
  auto drawn =
      Cairo::ImageSurface::create(Cairo::FORMAT_A8, room.width, room.height);
  {
    Cairo::RefPtr<Cairo::Context> mask_cr = Cairo::Context::create(drawn);
    mask_cr->set_source_rgb(1, 1, 1);
    mask_cr->move_to(pen.x - room.left, pen.y - room.top);
    layout_->show_in_cairo_context(mask_cr);
  }
  drawn->flush();
  const Rect inked = Inked(drawn);
  if (inked.Empty()) return cell;
  if (inked.left == 0 || inked.top == 0 || inked.right() == room.width ||
      inked.bottom() == room.height) {
    // It may reach further than the room: drawn in its cell every time.
    cell.kind = Cell::Kind::kDirect;
    return cell;
  }
  cell.mask =
      Cairo::ImageSurface::create(Cairo::FORMAT_A8, inked.width, inked.height);
  for (int y = 0; y < inked.height; ++y) {
    std::memcpy(
        cell.mask->get_data() + y * cell.mask->get_stride(),
        drawn->get_data() + (inked.top + y) * drawn->get_stride() + inked.left,
        static_cast<size_t>(inked.width));
  }
  cell.mask->mark_dirty();
  cell.origin = {room.left + inked.left, room.top + inked.top};
  cell.kind = Cell::Kind::kMask;
  return cell;
}

void VerticalText::Draw(const Cairo::RefPtr<Cairo::Context>& cr, int x, int y,
                        std::u16string_view text, Rgb colour) {
  if (text.empty()) return;
  const int size = font_.pixel_size;
  cr->save();
  SetColour(cr, colour);
  size_t row = 0;
  for (size_t i = 0; i < text.size(); i += CharacterUnits(text, i), ++row) {
    const std::u16string_view character =
        text.substr(i, CharacterUnits(text, i));
    const int64_t cell_left = static_cast<int64_t>(x) - size;
    const int64_t cell_top = y + static_cast<int64_t>(size) * row;
    const Cell& cell = Find(cr, character);
    if (cell.kind == Cell::Kind::kEmpty) continue;
    if (cell.kind == Cell::Kind::kMask) {
      cr->mask(cell.mask, static_cast<double>(cell_left + cell.origin.left),
               static_cast<double>(cell_top + cell.origin.top));
      continue;
    }
    layout_->set_text(Utf16ToUtf8(character));
    const double left = static_cast<double>(cell_left);
    const double top = static_cast<double>(cell_top);
    ShowInCell(cr, layout_, PenInCell(layout_, text[i], left, top, size), left,
               top, size);
  }
  cr->restore();
}

}  // namespace mozaru::platform
