// The saver's picture as the end-to-end tests look for it: the colours of
// the design, the board's sizes at 96 pixels per inch, and where the board
// and a bare stretch of background stand on a 1024 x 768 screen.
#ifndef MOZARU_TESTS_SUPPORT_DESIGN_H_
#define MOZARU_TESTS_SUPPORT_DESIGN_H_

#include "tests/support/rgb.h"

namespace mozaru::e2e {

constexpr Rgb kBlack{0, 0, 0};        // the frame, the characters, a cover
constexpr Rgb kWhite{255, 255, 255};  // the count label's characters
constexpr Rgb kLime{0, 255, 0};       // a tile in play
// The solved board's columns, left to right, and their strips.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kFuchsia{255, 0, 255};
constexpr Rgb kAqua{0, 255, 255};
constexpr Rgb kColumnColours[] = {kRed, kYellow, kFuchsia, kAqua};

// The board at 96 pixels per inch, each twice as large at a device scale
// of 2: the square frame, a tile, the step from one slot to the next, and
// the frame's black margin around the slots.
constexpr int kFrameSize = 375;
constexpr int kTileSize = 90;
constexpr int kPitch = 93;
constexpr int kMargin = 3;

// The top left corner of slot k (0 to 15: down each column, the columns
// left to right) of a board whose frame's top left corner is at (left,
// top), at a device scale of scale.
struct Point {
  int x, y;
};
constexpr Point Slot(int left, int top, int k, int scale = 1) {
  return {left + scale * (kMargin + (k / 4) * kPitch),
          top + scale * (kMargin + (k % 4) * kPitch)};
}

// A 1024 x 768 screen at 96 pixels per inch: the frame's top left corner,
// and a place at the bottom left where the background is never covered.
namespace on1024x768 {
constexpr int kFrameLeft = 522;
constexpr int kFrameTop = 294;
constexpr int kBackgroundX = 5;
constexpr int kBackgroundY = 760;
}  // namespace on1024x768

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_DESIGN_H_
