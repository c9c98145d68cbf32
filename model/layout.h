#pragma once

#include <array>
#include <cstdint>

#include "base/geometry.h"

namespace mozaru {

inline constexpr int kTileCount = 16;
inline constexpr int kColumnCount = 4;

// Places and sizes of every control of the saver form for one screen. The
// form was designed at 101 pixels per inch; the fixed controls keep their
// design places scaled the way the form library scales a form at load time,
// while the frame and the tiles follow the screen size.
struct Layout {
  int width = 0;   // the form and the background picture
  int height = 0;  // likewise
  int pixels_per_inch = 96;
  int64_t scale_factor = 10000;  // pixels per inch / 96, times 10000
  int form_text_height = 12;     // the form font at this resolution

  Rect frame;
  std::array<Rect, kTileCount> tiles;  // home places, tile k in slot k
  Rect count_label;
  std::array<Rect, kColumnCount> meaning_strips;
  std::array<Rect, kColumnCount> reading_strips;

  int tile_font_height = 88;   // pixels
  int count_font_height = 65;  // pixels
  int strip_font_height = 20;  // pixels; never scaled
  int frame_pen_width = 3;
};

// The size and the resolution must be positive (MOZARU_CHECK).
Layout ComputeLayout(int width, int height, int pixels_per_inch);

// ppi / 96 * 10000, rounded to nearest with halves to even.
int64_t ScaleFactor(int pixels_per_inch);

// Nearest integer to num / den (den > 0), halves to the even neighbour.
int64_t RoundHalfEven(int64_t num, int64_t den);

// Nearest integer to num / den (den > 0), halves away from zero.
int64_t RoundHalfAway(int64_t num, int64_t den);

// Offset of a tile's column or row inside the frame, before the 3-pixel margin.
int TileOffset(int index, int64_t scale_factor);

}  // namespace mozaru
