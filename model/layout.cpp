#include "model/layout.h"

#include "base/check.h"

namespace mozaru {
namespace {

constexpr int kDesignPixelsPerInch = 101;
constexpr int kDesignTextHeight = 13;
constexpr int kTilePitch = 93;
constexpr int kFrameMargin = 3;
constexpr int kDesignFrameSize = 406;
constexpr int kDesignTileSize = 98;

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

// The form library's load-time scaling: the right and bottom edges are scaled
// and the size is what lies between, so neighbouring controls stay flush.
class DesignScaler {
 public:
  explicit DesignScaler(int text_height) : text_height_(text_height) {}

  bool active() const { return text_height_ != kDesignTextHeight; }

  int Scale(int value) const {
    if (!active()) return value;
    return static_cast<int>(RoundHalfAway(
        static_cast<int64_t>(value) * text_height_, kDesignTextHeight));
  }

  Rect Scale(const Rect& r) const {
    const int left = Scale(r.left);
    const int top = Scale(r.top);
    return {left, top, Scale(r.left + r.width) - left,
            Scale(r.top + r.height) - top};
  }

 private:
  int text_height_;
};

}  // namespace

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

int64_t RoundHalfAway(int64_t num, int64_t den) {
  if (num >= 0) return (2 * num + den) / (2 * den);
  return -((-2 * num + den) / (2 * den));
}

int64_t ScaleFactor(int pixels_per_inch) {
  return RoundHalfEven(static_cast<int64_t>(pixels_per_inch) * 10000, 96);
}

int TileOffset(int index, int64_t scale_factor) {
  return static_cast<int>(RoundHalfEven(
      static_cast<int64_t>(index) * kTilePitch * scale_factor, 10000));
}

Layout ComputeLayout(int width, int height, int pixels_per_inch) {
  MOZARU_CHECK(width > 0 && height > 0 && pixels_per_inch > 0);
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.pixels_per_inch = pixels_per_inch;
  layout.scale_factor = ScaleFactor(pixels_per_inch);
  layout.form_text_height = static_cast<int>(
      RoundHalfAway(static_cast<int64_t>(kDesignTextHeight) * pixels_per_inch,
                    kDesignPixelsPerInch));

  const DesignScaler scaler(layout.form_text_height);
  const int frame_size = scaler.Scale(kDesignFrameSize);
  const int tile_size = scaler.Scale(kDesignTileSize);

  layout.frame = {width / 2 + 10, height / 2 - 90, frame_size, frame_size};
  for (int k = 0; k < kTileCount; ++k) {
    layout.tiles[k] = {layout.frame.left + kFrameMargin +
                           TileOffset(k / kColumnCount, layout.scale_factor),
                       layout.frame.top + kFrameMargin +
                           TileOffset(k % kColumnCount, layout.scale_factor),
                       tile_size, tile_size};
  }
  layout.count_label = scaler.Scale(kDesignCountLabel);
  for (int i = 0; i < kColumnCount; ++i) {
    layout.meaning_strips[i] = scaler.Scale(kDesignMeaningStrips[i]);
    layout.reading_strips[i] = scaler.Scale(kDesignReadingStrips[i]);
  }

  // Fonts follow the form font; at the design resolution they keep their
  // design heights.
  if (scaler.active()) {
    layout.tile_font_height = static_cast<int>(RoundHalfAway(
        static_cast<int64_t>(kTileFont96) * layout.form_text_height,
        kTextHeight96));
    layout.count_font_height = static_cast<int>(RoundHalfAway(
        static_cast<int64_t>(kCountFont96) * layout.form_text_height,
        kTextHeight96));
  } else {
    layout.tile_font_height = kTileFontDesign;
    layout.count_font_height = kCountFontDesign;
  }
  return layout;
}

}  // namespace mozaru
