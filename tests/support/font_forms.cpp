/*
 * Works out where a character's ink should lie in a square cell and finds where a picture has it.
 * FontInk computes the box from the font's outline, InkIn scans drawn pixels, and both give pixels
 * from the cell's top left corner with y pointing down, so Distance can compare them directly.
 * DrawVerticalText stands apart from the boxes and draws a column of text one cell at a time.
 */
#include "tests/support/font_forms.h"

#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "base/utf.h"
#include "platform/cairo_ref.h"

namespace mozaru::test {

double InkBox::Distance(const InkBox& other) const {
  return std::max({std::abs(left - other.left), std::abs(top - other.top),
                   std::abs(right - other.right),
                   std::abs(bottom - other.bottom)});
}

// A box wholly outside the cell collapses to an empty one: left -5 and right -2 both become 0.
InkBox InkBox::ClippedTo(double cell) const {
  return {std::clamp(left, 0.0, cell), std::clamp(top, 0.0, cell),
          std::clamp(right, 0.0, cell), std::clamp(bottom, 0.0, cell)};
}

std::ostream& operator<<(std::ostream& out, const InkBox& box) {
  return out << "[" << box.left << ", " << box.top << " .. " << box.right
             << ", " << box.bottom << "]";
}

InkBox FontInk(const platform::Font& font, const std::string& utf8,
               Direction direction) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  std::unique_ptr<PangoContext, decltype(&g_object_unref)> context(
      pango_font_map_create_context(map), g_object_unref);
  std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>
      description(pango_font_description_from_string(font.families.c_str()),
                  pango_font_description_free);
  // An absolute size is in device units, so the screen's resolution does not scale it.
  pango_font_description_set_absolute_size(description.get(),
                                           font.pixel_size * PANGO_SCALE);
  pango_font_description_set_weight(
      description.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  std::unique_ptr<PangoFontset, decltype(&g_object_unref)> fontset(
      pango_font_map_load_fontset(map, context.get(), description.get(),
                                  pango_language_from_string("ja")),
      g_object_unref);
  std::unique_ptr<PangoFont, decltype(&g_object_unref)> face(
      pango_fontset_get_font(fontset.get(), g_utf8_get_char(utf8.c_str())),
      g_object_unref);
  // The HarfBuzz font belongs to the Pango font, so it is not freed here and face must outlive its
  // use.
  hb_font_t* hb_font = pango_font_get_hb_font(face.get());

  std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(
      hb_buffer_create(), hb_buffer_destroy);
  hb_buffer_add_utf8(buffer.get(), utf8.c_str(), -1, 0, -1);
  // This fills in the script, and a direction guessed from it, which the next call replaces with
  // the one asked for.
  hb_buffer_guess_segment_properties(buffer.get());
  hb_buffer_set_direction(buffer.get(), direction == Direction::kTopToBottom
                                            ? HB_DIRECTION_TTB
                                            : HB_DIRECTION_LTR);
  hb_shape(hb_font, buffer.get(), nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* position =
      hb_buffer_get_glyph_positions(buffer.get(), &count);
  // Only the first glyph is measured; without a glyph or its extents the box is empty.
  if (count == 0) return {};
  hb_glyph_extents_t extents;
  if (!hb_font_get_glyph_extents(hb_font, info[0].codepoint, &extents)) {
    return {};
  }

  // An em of the font is as many units as its scale, and the cell is one
  // em; the font's y axis points up.
  int x_scale = 0;
  int y_scale = 0;
  hb_font_get_scale(hb_font, &x_scale, &y_scale);
  // Pixels per font unit: 32 pixels at a scale of 32768 make 1/1024.
  const double unit = font.pixel_size / static_cast<double>(x_scale);
  const double cell = font.pixel_size;
  double origin_x = 0;
  double origin_y = 0;
  if (direction == Direction::kTopToBottom) {
    // Downward advances are negative because y points up, hence the minus. The advance is centred
    // in the cell: 30 of 32 pixels start at 1. The offsets lead from the vertical origin to the
    // outline's own origin.
    const double advance = -position[0].y_advance * unit;
    origin_x = cell / 2 + position[0].x_offset * unit;
    origin_y = (cell - advance) / 2 - position[0].y_offset * unit;
  } else {
    hb_font_extents_t line;
    hb_font_get_h_extents(hb_font, &line);
    const double advance = position[0].x_advance * unit;
    // The descender is negative, so subtracting it adds its depth. In a 40 pixel cell, an ascender
    // of 36 and a descender of -12 give a height of 48 and a baseline at -4 + 36 = 32.
    const double height = (line.ascender - line.descender) * unit;
    origin_x = (cell - advance) / 2 + position[0].x_offset * unit;
    origin_y = (cell - height) / 2 + line.ascender * unit -
               position[0].y_offset * unit;
  }
  InkBox box;
  box.left = origin_x + extents.x_bearing * unit;
  box.right = box.left + extents.width * unit;
  // The bearing reaches up from the origin and HarfBuzz heights are negative: origin 28, bearing
  // 24 and height -26 give top 4 and bottom 30.
  box.top = origin_y - extents.y_bearing * unit;
  box.bottom = box.top - extents.height * unit;
  return box;
}

InkBox InkIn(const platform::Surface& surface, const Rect& cell,
             Rgb background) {
  // Drawing still pending must reach the memory before it is read directly.
  cairo_surface_flush(surface.get());
  // The edges start inside out, so the first inked pixel sets them all and a cell without ink
  // stays recognisable by right <= left. Right and bottom are exclusive: a single pixel at x 3
  // gives 3 to 4.
  int left = cell.width;
  int top = cell.height;
  int right = 0;
  int bottom = 0;
  for (int y = 0; y < cell.height; ++y) {
    // The stride counts bytes, so the row is found before the cast to 32-bit pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(surface.get()) +
        static_cast<size_t>(cell.top + y) *
            cairo_image_surface_get_stride(surface.get()));
    for (int x = 0; x < cell.width; ++x) {
      const uint32_t pixel = row[cell.left + x];
      // The top byte of an RGB24 pixel is unused and must not take part in the comparison.
      const Rgb colour{static_cast<uint8_t>(pixel >> 16),
                       static_cast<uint8_t>(pixel >> 8),
                       static_cast<uint8_t>(pixel)};
      if (colour == background) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right <= left) return {};
  return {static_cast<double>(left), static_cast<double>(top),
          static_cast<double>(right), static_cast<double>(bottom)};
}

void DrawVerticalText(cairo_t* cr, int x, int y, std::u16string_view text,
                      const platform::Font& font, Rgb colour) {
  if (text.empty()) return;
  const double cell = font.pixel_size;
  platform::VerticalSetter setter =
      platform::VerticalSetter::Create(cr, font).value();
  cairo_save(cr);
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0,
                       colour.blue / 255.0);
  // One cell per character: a surrogate pair is drawn whole in one cell.
  size_t row = 0;
  // The index moves by UTF-16 units but the row by characters: lengths 1, 2, 1 start at 0, 1, 3
  // and fill rows 0, 1, 2.
  for (size_t i = 0; i < text.size(); i += CharacterUnits(text, i), ++row) {
    // x is the right edge, so a 24 pixel cell at x 100 starts at 76.
    setter.Show(cr, text.substr(i, CharacterUnits(text, i)), x - cell,
                y + cell * static_cast<double>(row));
  }
  cairo_restore(cr);
}

}  // namespace mozaru::test
