#include "platform/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/utf.h"
#include "platform/font_pages.h"

namespace mozaru::platform {

void SetFont(PangoLayout* layout, const Font& font) {
  PangoFontDescription* description =
      pango_font_description_from_string(font.families.c_str());
  pango_font_description_set_absolute_size(description,
                                           font.pixel_size * PANGO_SCALE);
  pango_font_description_set_weight(
      description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
}

namespace {

void NoteFonts(FontPages* pages, PangoLayoutLine* line) {
  if (pages != nullptr) pages->NoteFontsOf(line);
}

void NoteSet(FontPages* pages) {
  if (pages != nullptr) pages->NoteTextSet();
}

void SetText(PangoLayout* layout, std::string_view utf8) {
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
}

// Whether the context puts user space on the target's pixels one to one,
// moved by whole pixels: only there does a mask land on the pixels its
// glyphs would have set.
bool OnWholePixels(cairo_t* cr) {
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0) {
    return false;
  }
  double scale_x = 0;
  double scale_y = 0;
  cairo_surface_get_device_scale(cairo_get_target(cr), &scale_x, &scale_y);
  if (scale_x != 1 || scale_y != 1) return false;
  double x = 0;
  double y = 0;
  cairo_user_to_device(cr, &x, &y);
  return x == std::floor(x) && y == std::floor(y);
}

}  // namespace

TextLine::TextLine(const Font& font, std::string_view utf8)
    : pages_(font.pages), font_size_(font.pixel_size) {
  // A context of its own, so a line can be laid out before any surface
  // exists and drawn on any of them.
  PangoContext* context =
      pango_font_map_create_context(pango_cairo_font_map_get_default());
  layout_ = Layout::Adopt(pango_layout_new(context));
  g_object_unref(context);
  SetFont(layout_.get(), font);
  SetText(layout_.get(), utf8);
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout_.get(), &ink, &logical);
  width_ = logical.width;
  left_ = logical.x;
  top_ = logical.y;
  NoteFonts(pages_, pango_layout_get_line_readonly(layout_.get(), 0));
  NoteSet(pages_);
}

int TextLine::OffsetIn(int box_width, Align align) const {
  if (align == Align::kCenter) return (box_width - width_) / 2;
  if (align == Align::kRight) return box_width - width_;
  return 0;
}

Status TextLine::Rasterize(int box_width, int box_height, Align align) const {
  if (mask_.box_width == box_width && mask_.box_height == box_height &&
      mask_.align == align) {
    return {};
  }
  mask_ = Mask{{}, {}, box_width, box_height, align};
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout_.get(), &ink, nullptr);
  if (ink.width <= 0 || ink.height <= 0) return {};
  // Room on each side, since a glyph's pixels may reach past its ink box
  // (by more in bold, which cairo makes by widening the outline);
  // nothing outside the box is kept. Rectangles relative to the layout's
  // origin.
  const Rect box{left_ - OffsetIn(box_width, align), top_, box_width,
                 box_height};
  const int margin = font_size_ / 4 + 2;
  const Rect kept = Rect{ink.x - margin, ink.y - margin, ink.width + 2 * margin,
                         ink.height + 2 * margin}
                        .Intersect(box);
  if (kept.Empty()) return {};
  // Without its mask the line is not taken for one without ink: the next
  // Draw tries again.
  Result<Surface> surface =
      CreateImageSurface(CAIRO_FORMAT_A8, kept.width, kept.height);
  Result<Context> context =
      surface ? CreateContext(surface->get()) : surface.error();
  if (!context) {
    mask_ = Mask{};
    return context.error();
  }
  mask_.surface = std::move(*surface);
  mask_.origin = {kept.left, kept.top};
  cairo_t* cr = context->get();
  // The layout's origin at whole pixels, as in Draw: cairo rounds each
  // glyph's position to whole pixels, so the glyphs land on the same
  // pixels of the mask as they would on the target.
  cairo_translate(cr, -kept.left, -kept.top);
  cairo_rectangle(cr, box.left, box.top, box.width, box.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout_.get());
  cairo_surface_flush(mask_.surface.get());
  NoteSet(pages_);
  return {};
}

void TextLine::Draw(cairo_t* cr, const Rect& box, Rgb colour,
                    Align align) const {
  const int x = box.left + OffsetIn(box.width, align) - left_;
  const int y = box.top - top_;
  cairo_save(cr);
  SetColour(cr, colour);
  if (OnWholePixels(cr) && Rasterize(box.width, box.height, align)) {
    if (mask_.surface) {
      cairo_mask_surface(cr, mask_.surface.get(), x + mask_.origin.left,
                         y + mask_.origin.top);
    }
  } else {
    // Scaled (a small preview, a screen of several device pixels to a
    // pixel), or without the memory for a mask: the glyphs are made at the
    // size they come out.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_.get());
    NoteSet(pages_);
  }
  cairo_restore(cr);
}

namespace {

// Vertical text is set in a frame turned a quarter clockwise, with its
// origin at the top right corner of a character's cell: x runs down the
// column and y across it, from its right edge to its left, as lines of
// vertical Japanese follow each other.
//
// The turn is written out rather than made with rotate(): the cosine of a
// quarter turn in floating point is not quite zero, which moves glyphs that
// stand on a half pixel to one side or the other depending on how far down
// the surface they are, and a kept mask would then differ from its
// character set anew.
const cairo_matrix_t kQuarterTurn{0, 1, -1, 0, 0, 0};

void TurnIntoCell(cairo_t* cr, double cell_left, double cell_top, double cell) {
  cairo_translate(cr, cell_left + cell, cell_top);
  cairo_transform(cr, &kQuarterTurn);
}

// A layout for one character of vertical text, made for the target's font
// options and for the turned frame. With the east gravity Pango shapes the
// characters it stands upright top to bottom, so HarfBuzz applies the
// font's vertical forms (`vert`, `vrt2`) and vertical metrics to them.
Result<Layout> MakeVerticalLayout(cairo_t* target, const Font& font,
                                  PangoGravityHint hint) {
  MOZARU_TRY_ASSIGN(const Context turned,
                    CreateContext(cairo_get_target(target)));
  cairo_transform(turned.get(), &kQuarterTurn);
  Layout layout = Layout::Adopt(pango_cairo_create_layout(turned.get()));
  PangoContext* context = pango_layout_get_context(layout.get());
  pango_context_set_base_gravity(context, PANGO_GRAVITY_EAST);
  pango_context_set_gravity_hint(context, hint);
  pango_layout_context_changed(layout.get());
  SetFont(layout.get(), font);
  return layout;
}

Result<Layout> MakeFlatLayout(cairo_t* target, const Font& font) {
  MOZARU_TRY_ASSIGN(const Context flat,
                    CreateContext(cairo_get_target(target)));
  Layout layout = Layout::Adopt(pango_cairo_create_layout(flat.get()));
  SetFont(layout.get(), font);
  return layout;
}

bool AllUpright(const PangoLayoutLine* line) {
  for (const GSList* run = line->runs; run != nullptr; run = run->next) {
    const auto* item = static_cast<const PangoGlyphItem*>(run->data);
    if (!PANGO_GRAVITY_IS_VERTICAL(item->item->analysis.gravity)) return false;
  }
  return true;
}

bool SameGlyphs(const PangoLayoutLine* a, const PangoLayoutLine* b) {
  const GSList* run_a = a->runs;
  const GSList* run_b = b->runs;
  for (; run_a != nullptr && run_b != nullptr;
       run_a = run_a->next, run_b = run_b->next) {
    const PangoGlyphString* glyphs_a =
        static_cast<const PangoGlyphItem*>(run_a->data)->glyphs;
    const PangoGlyphString* glyphs_b =
        static_cast<const PangoGlyphItem*>(run_b->data)->glyphs;
    if (glyphs_a->num_glyphs != glyphs_b->num_glyphs) return false;
    for (int i = 0; i < glyphs_a->num_glyphs; ++i) {
      if (glyphs_a->glyphs[i].glyph != glyphs_b->glyphs[i].glyph) return false;
    }
  }
  return run_a == nullptr && run_b == nullptr;
}

bool HasMissingGlyph(const PangoLayoutLine* line) {
  for (const GSList* run = line->runs; run != nullptr; run = run->next) {
    const PangoGlyphString* glyphs =
        static_cast<const PangoGlyphItem*>(run->data)->glyphs;
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
      if (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) return true;
    }
  }
  return false;
}

// Kana and kanji stand upright in vertical text whatever their width, the
// half-width katakana too, which Pango would lay on their side.
bool IsJapaneseScript(gunichar c) {
  const GUnicodeScript script = g_unichar_get_script(c);
  return script == G_UNICODE_SCRIPT_HIRAGANA ||
         script == G_UNICODE_SCRIPT_KATAKANA || script == G_UNICODE_SCRIPT_HAN;
}

}  // namespace

Result<VerticalSetter> VerticalSetter::Create(cairo_t* target,
                                              const Font& font) {
  MOZARU_TRY_ASSIGN(
      Layout natural,
      MakeVerticalLayout(target, font, PANGO_GRAVITY_HINT_NATURAL));
  MOZARU_TRY_ASSIGN(
      Layout upright,
      MakeVerticalLayout(target, font, PANGO_GRAVITY_HINT_STRONG));
  MOZARU_TRY_ASSIGN(Layout flat, MakeFlatLayout(target, font));
  return VerticalSetter(std::move(natural), std::move(upright), std::move(flat),
                        font);
}

VerticalSetter::VerticalSetter(Layout natural, Layout upright, Layout flat,
                               const Font& font)
    : natural_(std::move(natural)),
      upright_(std::move(upright)),
      flat_(std::move(flat)),
      pages_(font.pages),
      cell_(font.pixel_size) {}

VerticalSetter::Shaped VerticalSetter::Shape(std::u16string_view character) {
  const Shaped shaped = Choose(character);
  NoteFonts(pages_, shaped.line);
  return shaped;
}

VerticalSetter::Shaped VerticalSetter::Choose(std::u16string_view character) {
  const std::string utf8 = Utf16ToUtf8(character);
  // Pango's own choice stands upright what vertical text writes upright
  // (kanji, kana, full-width letters, 、。) and lays on its side what it
  // turns: Latin letters, and the brackets, dashes and quotes that other
  // scripts' vertical text turns too.
  SetText(natural_.get(), utf8);
  PangoLayoutLine* line = pango_layout_get_line_readonly(natural_.get(), 0);
  if (line == nullptr) return {};
  if (HasMissingGlyph(line)) {
    // No font has it: the box of its code stands upright as in a line of
    // text, reaching past the column's sides rather than over the
    // characters above and below it.
    SetText(flat_.get(), utf8);
    return {pango_layout_get_line_readonly(flat_.get(), 0), false};
  }
  if (AllUpright(line)) return {line, true};
  // Where the font has a vertical form of a character that Pango turns (a
  // bracket, the long vowel mark, a quote), the form is what the font's
  // makers meant for vertical Japanese.
  SetText(upright_.get(), utf8);
  PangoLayoutLine* upright = pango_layout_get_line_readonly(upright_.get(), 0);
  if (upright != nullptr && (IsJapaneseScript(g_utf8_get_char(utf8.c_str())) ||
                             !SameGlyphs(line, upright))) {
    return {upright, true};
  }
  return {line, true};
}

bool VerticalSetter::OnItsSide(std::u16string_view character) {
  const Shaped shaped = Shape(character);
  return shaped.line != nullptr && shaped.turned && !AllUpright(shaped.line);
}

void VerticalSetter::Show(cairo_t* cr, std::u16string_view character,
                          double cell_left, double cell_top) {
  const Shaped shaped = Shape(character);
  if (shaped.line == nullptr) return;
  const double cell = cell_;
  PangoRectangle logical;
  pango_layout_line_get_pixel_extents(shaped.line, nullptr, &logical);
  if (!shaped.turned) {
    // The line's box centred in the cell; the line's origin is on its
    // baseline.
    cairo_move_to(cr, cell_left + (cell - logical.width) / 2.0 - logical.x,
                  cell_top + (cell - logical.height) / 2.0 - logical.y);
    pango_cairo_show_layout_line(cr, shaped.line);
    NoteSet(pages_);
    return;
  }
  const char* text = pango_layout_get_text(shaped.line->layout);
  cairo_save(cr);
  TurnIntoCell(cr, cell_left, cell_top, cell);
  // The character's advance down the column is centred in its cell.
  double x = (cell - logical.width) / 2.0 - logical.x;
  for (GSList* run = shaped.line->runs; run != nullptr; run = run->next) {
    auto* item = static_cast<PangoGlyphItem*>(run->data);
    double y = cell / 2;  // the column's centre line
    if (!PANGO_GRAVITY_IS_VERTICAL(item->item->analysis.gravity)) {
      // On its side the character sits on a baseline of its own, with its
      // line box centred across the column. Upright glyphs hang from the
      // centre line instead, where HarfBuzz puts their vertical origin.
      PangoRectangle box;
      pango_glyph_string_extents(item->glyphs, item->item->analysis.font,
                                 nullptr, &box);
      pango_extents_to_pixels(&box, nullptr);
      y = (cell - box.height) / 2.0 - box.y;
    }
    cairo_move_to(cr, x, y);
    pango_cairo_show_glyph_item(cr, text, item);
    x += pango_glyph_string_get_width(item->glyphs) /
         static_cast<double>(PANGO_SCALE);
  }
  cairo_restore(cr);
  NoteSet(pages_);
}

namespace {

// The smallest box holding every pixel of the mask that is not clear, in
// the mask's pixels; empty when all are clear.
Rect Inked(cairo_surface_t* mask) {
  const int width = cairo_image_surface_get_width(mask);
  const int height = cairo_image_surface_get_height(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  int left = width;
  int top = height;
  int right = 0;
  int bottom = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + y * stride;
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

VerticalText::VerticalText(Font font, size_t limit)
    : font_(std::move(font)), limit_(limit) {}

VerticalText::Cell& VerticalText::Find(std::u16string_view character) {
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
  if (setter_->OnItsSide(character)) {
    // Cairo sets the pixels of a turned glyph that crosses the surface's
    // edge a little differently from the same glyph inside it, and a
    // strip's last cell may be cut by its edge.
    cell.kind = Cell::Kind::kDirect;
    return cell;
  }
  // Set in its cell with room around it on every side (the vertical forms
  // of marks sit in a corner of the cell, and a glyph's pixels may reach a
  // little past it, more so in bold), then cut down to the pixels it set.
  // The cell's corner stays on whole pixels, so the glyphs land on the same
  // pixels as when they are set on the target.
  const int size = font_.pixel_size;
  const int margin = size / 2 + 2;
  const Rect room{-margin, -margin, size + 2 * margin, size + 2 * margin};
  // Without the memory for a mask the character is set anew, and tried
  // again the next time.
  const Result<Surface> room_surface =
      CreateImageSurface(CAIRO_FORMAT_A8, room.width, room.height);
  const Result<Context> mask_cr =
      room_surface ? CreateContext(room_surface->get()) : room_surface.error();
  if (!mask_cr) {
    cell.kind = Cell::Kind::kSeen;
    return cell;
  }
  cairo_set_source_rgb(mask_cr->get(), 1, 1, 1);
  setter_->Show(mask_cr->get(), character, -room.left, -room.top);
  const Surface& drawn = *room_surface;
  cairo_surface_flush(drawn.get());
  const Rect inked = Inked(drawn.get());
  if (inked.Empty()) return cell;
  if (inked.left == 0 || inked.top == 0 || inked.right() == room.width ||
      inked.bottom() == room.height) {
    // It may reach further than the room: drawn in its cell every time.
    cell.kind = Cell::Kind::kDirect;
    return cell;
  }
  Result<Surface> mask =
      CreateImageSurface(CAIRO_FORMAT_A8, inked.width, inked.height);
  if (!mask) {
    cell.kind = Cell::Kind::kSeen;
    return cell;
  }
  cell.mask = std::move(*mask);
  unsigned char* to = cairo_image_surface_get_data(cell.mask.get());
  const int to_stride = cairo_image_surface_get_stride(cell.mask.get());
  const unsigned char* from = cairo_image_surface_get_data(drawn.get());
  const int from_stride = cairo_image_surface_get_stride(drawn.get());
  for (int y = 0; y < inked.height; ++y) {
    std::memcpy(to + y * to_stride,
                from + (inked.top + y) * from_stride + inked.left,
                static_cast<size_t>(inked.width));
  }
  cairo_surface_mark_dirty(cell.mask.get());
  cell.origin = {room.left + inked.left, room.top + inked.top};
  cell.kind = Cell::Kind::kMask;
  return cell;
}

Status VerticalText::Draw(cairo_t* cr, int x, int y, std::u16string_view text,
                          Rgb colour) {
  if (text.empty()) return {};
  if (!setter_) {
    MOZARU_TRY_ASSIGN(setter_, VerticalSetter::Create(cr, font_));
  }
  const int size = font_.pixel_size;
  cairo_save(cr);
  SetColour(cr, colour);
  size_t row = 0;
  for (size_t i = 0; i < text.size(); i += CharacterUnits(text, i), ++row) {
    const std::u16string_view character =
        text.substr(i, CharacterUnits(text, i));
    const int64_t cell_left = static_cast<int64_t>(x) - size;
    const int64_t cell_top = y + static_cast<int64_t>(size) * row;
    const Cell& cell = Find(character);
    if (cell.kind == Cell::Kind::kEmpty) continue;
    if (cell.kind == Cell::Kind::kMask) {
      cairo_mask_surface(cr, cell.mask.get(),
                         static_cast<double>(cell_left + cell.origin.left),
                         static_cast<double>(cell_top + cell.origin.top));
      continue;
    }
    setter_->Show(cr, character, static_cast<double>(cell_left),
                  static_cast<double>(cell_top));
  }
  cairo_restore(cr);
  return {};
}

}  // namespace mozaru::platform
