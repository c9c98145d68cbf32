#pragma once

#include <array>
#include <cstdint>

#include "base/geometry.h"

namespace mozaru {

inline constexpr int kTileCount = 16;
inline constexpr int kColumnCount = 4;

// What a layout is made for: a screen (or window) of `width` x `height`
// device pixels whose desktop draws `device_scale` device pixels for each
// of its logical pixels, at `pixels_per_inch` logical pixels per inch.
// `fit` scales the whole design by min(W / 800, H / 600) of the logical
// size, so that a large screen shows it as an 800 x 600 one does.
struct ScreenShape {
  int width = 0;
  int height = 0;
  int pixels_per_inch = 96;
  int device_scale = 1;
  bool fit = false;
};

// Places and sizes of every control of the saver form for one screen, in
// device pixels. The form was designed at 101 pixels per inch; the fixed
// controls keep their design places scaled the way the form library scales
// a form at load time, while the frame and the tiles follow the screen
// size. The whole design is then drawn `zoom` device pixels to each of its
// own: the device scale, the fit to the screen, and as much smaller as a
// design too large for its screen needs to lie inside it.
struct Layout {
  int width = 0;   // the form and the background picture
  int height = 0;  // likewise
  int pixels_per_inch = 96;
  int64_t scale_factor = 10000;  // pixels per inch / 96, times 10000
  int form_text_height = 12;     // the form font at this resolution
  int device_scale = 1;
  double zoom = 1.0;  // device pixels per pixel of the design

  Rect frame;
  std::array<Rect, kTileCount> tiles;  // home places, tile k in slot k
  // How far above the frame's top the lifted tile stands.
  int lift_height = 100;
  Rect count_label;
  std::array<Rect, kColumnCount> meaning_strips;
  std::array<Rect, kColumnCount> reading_strips;

  int tile_font_height = 88;   // pixels
  int count_font_height = 65;  // pixels
  int strip_font_height = 20;  // pixels; never scaled with the resolution
  int frame_pen_width = 3;

  // A length of the design (a place of text on a strip) in device pixels.
  int Zoomed(int length) const;
};

// The size, the resolution and the device scale must be positive
// (MOZARU_CHECK).
Layout ComputeLayout(const ScreenShape& screen);
inline Layout ComputeLayout(int width, int height, int pixels_per_inch) {
  return ComputeLayout(ScreenShape{width, height, pixels_per_inch});
}

// Whether every control lies inside the screen and none covers another
// (the lifted tile may stand over the frame's edge, as at 120 pixels per
// inch the design's own places make it do).
bool LiesInside(const Layout& layout);

// ppi / 96 * 10000, rounded to nearest with halves to even.
int64_t ScaleFactor(int pixels_per_inch);

// Nearest integer to num / den (den > 0), halves to the even neighbour.
int64_t RoundHalfEven(int64_t num, int64_t den);

// Nearest integer to num / den (den > 0), halves away from zero.
int64_t RoundHalfAway(int64_t num, int64_t den);

// Offset of a tile's column or row inside the frame, before the 3-pixel margin.
int TileOffset(int index, int64_t scale_factor);

}  // namespace mozaru
