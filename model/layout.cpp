#include "model/layout.h"

#include <algorithm>
#include <cmath>

#include "base/check.h"

namespace mozaru {
namespace {

constexpr int kDesignPixelsPerInch = 101;
constexpr int kDesignTextHeight = 13;
constexpr int kTilePitch = 93;
constexpr int kFrameMargin = 3;
constexpr int kDesignFrameSize = 406;
constexpr int kDesignTileSize = 98;
constexpr int kLiftHeight = 100;
// The lifted tile's bottom stands this far above the frame at 96 pixels
// per inch.
constexpr int kLiftClearance = 10;
// The design whose fit scaling is 1.
constexpr int kFitWidth = 800;
constexpr int kFitHeight = 600;

// Design places at 101 pixels per inch.
constexpr Rect kDesignCountLabel{667, 26, 114, 70};
constexpr std::array<Rect, kColumnCount> kDesignMeaningStrips{
    {{17, 17, 46, 521},
     {104, 17, 46, 521},
     {199, 17, 46, 521},
     {286, 17, 46, 521}}};
constexpr std::array<Rect, kColumnCount> kDesignReadingStrips{
    {{63, 17, 24, 521},
     {150, 17, 24, 521},
     {245, 17, 24, 521},
     {332, 17, 24, 521}}};

// Font heights in pixels at 96 pixels per inch, and in the design.
constexpr int kTileFont96 = 88;
constexpr int kCountFont96 = 65;
constexpr int kTileFontDesign = 94;
constexpr int kCountFontDesign = 70;
constexpr int kTextHeight96 = 12;
constexpr int kStripFont = 20;

// The form library's load-time scaling: the right and bottom edges are scaled
// and the size is what lies between, so neighbouring controls stay flush.
class DesignScaler {
 public:
  explicit DesignScaler(int text_height) : text_height_(text_height) {}

  // The text height is rounded, so 98 to 104 pixels per inch all give 13 and leave the design
  // unscaled.
  bool active() const { return text_height_ != kDesignTextHeight; }

  int Scale(int value) const {
    if (!active()) return value;
    return static_cast<int>(RoundHalfAway(
        static_cast<int64_t>(value) * text_height_, kDesignTextHeight));
  }

  Rect Scale(const Rect& r) const {
    // At text height 12, a strip from 17 to 63 becomes 16 to 58, so its width is 42. The neighbour
    // starting at 63 also lands on 58; scaling the width 46 by itself would not guarantee that.
    const int left = Scale(r.left);
    const int top = Scale(r.top);
    return {left, top, Scale(r.left + r.width) - left,
            Scale(r.top + r.height) - top};
  }

 private:
  int text_height_;
};

// The design at one resolution, in its own pixels, before it is placed on
// a screen.
struct Design {
  int64_t scale_factor = 10000;
  int text_height = 12;
  int frame_size = 375;
  int tile_size = 90;
  std::array<int, 4> offsets{};  // of the tiles' columns and rows
  int lift_height = kLiftHeight;
  Rect count_label;
  std::array<Rect, kColumnCount> meaning_strips;
  std::array<Rect, kColumnCount> reading_strips;
  int tile_font = kTileFont96;
  int count_font = kCountFont96;
};

// Whether the tiles at these offsets stand in their frame with black gaps
// and margins of 3 pixels (4 where the rounding of the pitch gives one
// more), as they do at 96 and 120 pixels per inch.
bool GapsHold(const Design& d) {
  for (int i = 0; i + 1 < 4; ++i) {
    const int gap = d.offsets[i + 1] - d.offsets[i] - d.tile_size;
    if (gap < kFrameMargin || gap > kFrameMargin + 1) return false;
  }
  const int margin = d.frame_size - (kFrameMargin + d.offsets[3] + d.tile_size);
  return margin >= kFrameMargin && margin <= kFrameMargin + 1;
}

Design DesignAt(int pixels_per_inch) {
  Design d;
  d.scale_factor = ScaleFactor(pixels_per_inch);
  d.text_height = static_cast<int>(
      RoundHalfAway(static_cast<int64_t>(kDesignTextHeight) * pixels_per_inch,
                    kDesignPixelsPerInch));
  const DesignScaler scaler(d.text_height);
  d.frame_size = scaler.Scale(kDesignFrameSize);
  d.tile_size = scaler.Scale(kDesignTileSize);
  for (int i = 0; i < 4; ++i) d.offsets[i] = TileOffset(i, d.scale_factor);
  // The tile's size follows the form font and its pitch the resolution;
  // away from 96 and 120 pixels per inch the two disagree, and the tiles
  // would overlap or leave a black band in the frame. There they stand at
  // their own size plus the gap, in a frame that holds them so.
  if (!GapsHold(d)) {
    const int pitch = d.tile_size + kFrameMargin;
    for (int i = 0; i < 4; ++i) d.offsets[i] = i * pitch;
    d.frame_size = 4 * pitch + kFrameMargin;
    d.lift_height = std::max(kLiftHeight, d.tile_size + kLiftClearance);
  }
  d.count_label = scaler.Scale(kDesignCountLabel);
  for (int i = 0; i < kColumnCount; ++i) {
    d.meaning_strips[i] = scaler.Scale(kDesignMeaningStrips[i]);
    d.reading_strips[i] = scaler.Scale(kDesignReadingStrips[i]);
  }
  // Fonts follow the form font; at the design resolution they keep their
  // design heights.
  if (scaler.active()) {
    d.tile_font = static_cast<int>(RoundHalfAway(
        static_cast<int64_t>(kTileFont96) * d.text_height, kTextHeight96));
    d.count_font = static_cast<int>(RoundHalfAway(
        static_cast<int64_t>(kCountFont96) * d.text_height, kTextHeight96));
  } else {
    d.tile_font = kTileFontDesign;
    d.count_font = kCountFontDesign;
  }
  return d;
}

int Zoom(double value, double zoom) {
  return static_cast<int>(std::lround(value * zoom));
}

// Right and bottom edges are zoomed, and the size is what lies between, so
// that neighbouring strips stay flush.
Rect Zoom(const Rect& r, double zoom) {
  const int left = Zoom(r.left, zoom);
  const int top = Zoom(r.top, zoom);
  return {left, top, Zoom(r.right(), zoom) - left,
          Zoom(r.bottom(), zoom) - top};
}

// The design placed on the screen as on one of the screen's size divided
// by `zoom`, and drawn `zoom` device pixels to each of its own.
Layout Place(const Design& d, const ScreenShape& screen, double zoom) {
  Layout layout;
  layout.width = screen.width;
  layout.height = screen.height;
  layout.pixels_per_inch = screen.pixels_per_inch;
  layout.scale_factor = d.scale_factor;
  layout.form_text_height = d.text_height;
  layout.device_scale = screen.device_scale;
  layout.zoom = zoom;

  const bool whole = zoom == std::floor(zoom);
  const int design_width =
      whole ? screen.width / static_cast<int>(zoom)
            : static_cast<int>(std::floor(screen.width / zoom));
  const int design_height =
      whole ? screen.height / static_cast<int>(zoom)
            : static_cast<int>(std::floor(screen.height / zoom));
  const int frame_left = Zoom(design_width / 2 + 10, zoom);
  const int frame_top = Zoom(design_height / 2 - 90, zoom);
  if (whole) {
    // Every pixel of the design becomes a square of device pixels.
    const int n = static_cast<int>(zoom);
    layout.frame = {frame_left, frame_top, d.frame_size * n, d.frame_size * n};
    for (int k = 0; k < kTileCount; ++k) {
      layout.tiles[k] = {
          frame_left + (kFrameMargin + d.offsets[k / kColumnCount]) * n,
          frame_top + (kFrameMargin + d.offsets[k % kColumnCount]) * n,
          d.tile_size * n, d.tile_size * n};
    }
  } else {
    // Gaps and margins of one width, however the zoom rounds.
    const int gap = std::max(1, Zoom(kFrameMargin, zoom));
    const int tile = std::max(1, Zoom(d.tile_size, zoom));
    const int pitch = tile + gap;
    layout.frame = {frame_left, frame_top, 4 * pitch + gap, 4 * pitch + gap};
    for (int k = 0; k < kTileCount; ++k) {
      layout.tiles[k] = {frame_left + gap + (k / kColumnCount) * pitch,
                         frame_top + gap + (k % kColumnCount) * pitch, tile,
                         tile};
    }
  }
  layout.lift_height = Zoom(d.lift_height, zoom);
  layout.count_label = Zoom(d.count_label, zoom);
  for (int i = 0; i < kColumnCount; ++i) {
    layout.meaning_strips[i] = Zoom(d.meaning_strips[i], zoom);
    layout.reading_strips[i] = Zoom(d.reading_strips[i], zoom);
  }
  layout.tile_font_height = std::max(1, Zoom(d.tile_font, zoom));
  layout.count_font_height = std::max(1, Zoom(d.count_font, zoom));
  layout.strip_font_height = std::max(1, Zoom(kStripFont, zoom));
  layout.frame_pen_width = std::max(1, Zoom(kFrameMargin, zoom));
  return layout;
}

Rect LiftedPlace(const Layout& layout) {
  return {layout.frame.left, layout.frame.top - layout.lift_height,
          layout.tiles[0].width, layout.tiles[0].height};
}

}  // namespace

int Layout::Zoomed(int length) const { return Zoom(length, zoom); }

// Needs a positive `den`. Division truncates toward zero, so a negative remainder is first moved
// up to get the floor: -5/2 goes from -2 to -3 with remainder 1, a tie, and the odd -3 then
// becomes -2.
int64_t RoundHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t r = num % den;
  if (r < 0) {
    r += den;
    q -= 1;
  }
  if (2 * r > den || (2 * r == den && (q % 2 != 0))) q += 1;
  return q;
}

// Adds half of `den` before dividing, and mirrors negative numbers: 5/2 gives 3 and -5/2 gives -3.
// `den` must be positive.
int64_t RoundHalfAway(int64_t num, int64_t den) {
  if (num >= 0) return (2 * num + den) / (2 * den);
  return -((-2 * num + den) / (2 * den));
}

// The factor is in ten-thousandths: 96 gives 10000, 120 gives 12500 and 101 gives 10521.
int64_t ScaleFactor(int pixels_per_inch) {
  return RoundHalfEven(static_cast<int64_t>(pixels_per_inch) * 10000, 96);
}

// Rounds the whole distance from the first tile, so errors do not add up. At factor 12500, index 2
// is 232.5 and becomes 232, index 3 is 348.75 and becomes 349.
int TileOffset(int index, int64_t scale_factor) {
  return static_cast<int>(RoundHalfEven(
      static_cast<int64_t>(index) * kTilePitch * scale_factor, 10000));
}

bool LiesInside(const Layout& layout) {
  const Rect screen{0, 0, layout.width, layout.height};
  const Rect lifted = LiftedPlace(layout);
  const Rect board = layout.frame.Union(lifted);
  Rect strips = layout.meaning_strips[0];
  for (int i = 0; i < kColumnCount; ++i) {
    strips =
        strips.Union(layout.meaning_strips[i]).Union(layout.reading_strips[i]);
  }
  if (!screen.Contains(board) || !screen.Contains(layout.count_label) ||
      !screen.Contains(strips)) {
    return false;
  }
  for (const Rect& tile : layout.tiles) {
    if (!layout.frame.Contains(tile)) return false;
  }
  const auto apart = [](const Rect& a, const Rect& b) {
    return a.Intersect(b).Empty();
  };
  return apart(board, strips) && apart(board, layout.count_label) &&
         apart(strips, layout.count_label);
}

Layout ComputeLayout(const ScreenShape& screen) {
  MOZARU_CHECK(screen.width > 0 && screen.height > 0 &&
               screen.pixels_per_inch > 0 && screen.device_scale > 0);
  const Design design = DesignAt(screen.pixels_per_inch);
  double zoom = screen.device_scale;
  if (screen.fit) {
    zoom *= std::min(
        static_cast<double>(screen.width) / screen.device_scale / kFitWidth,
        static_cast<double>(screen.height) / screen.device_scale / kFitHeight);
  }
  Layout layout = Place(design, screen, zoom);
  if (LiesInside(layout)) return layout;
  // Too large for its screen: as much smaller as it must be to lie inside
  // it, found by halving the interval between a zoom that fits and one
  // that does not.
  double fits = zoom;
  Layout fitting = layout;
  for (int i = 0; i < 32; ++i) {
    fits /= 2;
    fitting = Place(design, screen, fits);
    if (LiesInside(fitting)) break;
  }
  if (!LiesInside(fitting)) return fitting;  // a screen of a few pixels
  double too_large = fits * 2;
  for (int i = 0; i < 24; ++i) {
    const double middle = (fits + too_large) / 2;
    Layout tried = Place(design, screen, middle);
    if (LiesInside(tried)) {
      fits = middle;
      fitting = tried;
    } else {
      too_large = middle;
    }
  }
  return fitting;
}

}  // namespace mozaru
