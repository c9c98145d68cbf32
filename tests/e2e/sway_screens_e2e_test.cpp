// A puzzle on every output of a headless sway with [Screens] All=1, the
// second output at scale 2: each output shows a board laid out for its own
// size and scale, and a click on either ends the saver on both.
//
// The pictures go to the temporary folder as mozaru-sway-every-*.png.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "model/layout.h"
#include "tests/support/design.h"
#include "tests/support/sway.h"
#include "tests/support/sway_saver.h"

namespace mozaru::e2e {
namespace {

using std::chrono::milliseconds;

// Whether an output's picture shows the scrambled board where `layout`
// puts it: the frame's black margin, and lime tiles in all slots but one.
bool ShowsBoard(const Screenshot& shot, const Layout& layout) {
  const Rect& frame = layout.frame;
  const int margin = layout.tiles[0].left - frame.left;
  if (shot.Count(frame.left, frame.top, margin, frame.height, kBlack) !=
      margin * frame.height) {
    return false;
  }
  int lime = 0;
  for (const Rect& tile : layout.tiles) {
    lime += shot.At(tile.left, tile.bottom() - 1) == kLime &&
            shot.At(tile.right() - 1, tile.bottom() - 1) == kLime;
  }
  return lime == 15;
}

class SwayScreensE2eTest : public ::testing::Test {
 protected:
  void Cursor(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"--", "seat", "-", "cursor"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    ASSERT_EQ(sway_.Swaymsg(command, &output), 0) << output;
  }

  Sway sway_;
};

TEST_F(SwayScreensE2eTest, APuzzleOnEveryOutputEachAtItsOwnScale) {
  const Output& first = Sway::Outputs()[0];
  const Output& second = Sway::Outputs()[1];
  std::string output;
  ASSERT_EQ(sway_.Swaymsg({"output", second.name, "scale", "2"}, &output), 0)
      << output;
  const SwaySaver installation(sway_,
                               "[Timer]\nInterval=100\n[Screens]\nAll=1\n", 2);
  std::unique_ptr<Process> saver =
      sway_.Run({installation.program(), "/s"}, sway_.WaylandClient());

  // The second output's picture has its device pixels: its size as sway
  // lists it, at scale 2 half as many logical pixels.
  const Layout first_layout = ComputeLayout(first.width, first.height, 96);
  const Layout second_layout =
      ComputeLayout(ScreenShape{second.width, second.height, 96, 2});
  std::optional<Screenshot> one;
  std::optional<Screenshot> two;
  const bool shown = sway_.WaitForOutputs(
      [&](const Screenshot& on_first, const Screenshot& on_second) {
        return ShowsBoard(on_first, first_layout) &&
               ShowsBoard(on_second, second_layout);
      },
      &one, &two);
  ASSERT_TRUE(one && two) << "grim failed";
  one->SavePng(SwayPicturePath("every-1"));
  two->SavePng(SwayPicturePath("every-2"));
  EXPECT_TRUE(shown) << saver->Output();
  EXPECT_EQ(two->width(), second.width);
  // At scale 2 the board stands at twice the pixels of a 1x layout of the
  // output's logical size, where that fits.
  EXPECT_EQ(second_layout.device_scale, 2);

  // The solved display on the scaled output: each column's two strips in
  // its colour from edge to edge at their feet, below any text, with no
  // seam where the meaning strip meets the reading strip.
  const auto strips_shown = [&](const Screenshot& shot) {
    for (int i = 0; i < 4; ++i) {
      const Rect pair = second_layout.meaning_strips[i].Union(
          second_layout.reading_strips[i]);
      const int rows = second_layout.Zoomed(10);
      if (shot.Count(pair.left, pair.bottom() - rows, pair.width, rows,
                     kColumnColours[i]) != pair.width * rows) {
        return false;
      }
    }
    return true;
  };
  const bool solved = WaitUntil(
      [&] {
        two = sway_.Grab(second.name);
        return two && strips_shown(*two);
      },
      kSwayTimeout);
  if (two) {
    two->SavePng(SwayPicturePath("every-2-solved"));
  }
  EXPECT_TRUE(solved) << saver->Output();

  // Headless sway has no pointer to click with on Wayland; a host's stop
  // ends every output's puzzle.
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->WaitExit(kSwayTimeout), 0) << saver->Output();
}

TEST_F(SwayScreensE2eTest, AClickOnEitherOutputEndsBothOnXwayland) {
  const Output& first = Sway::Outputs()[0];
  const Output& second = Sway::Outputs()[1];
  for (const Output* clicked : {&second, &first}) {
    SCOPED_TRACE("a click on " + clicked->name);
    const SwaySaver installation(
        sway_, "[Timer]\nInterval=1000\n[Screens]\nAll=1\n", 2);
    std::unique_ptr<Process> saver =
        sway_.Run({installation.program(), "/s"}, sway_.XClient());
    const Layout first_layout = ComputeLayout(first.width, first.height, 96);
    const Layout second_layout = ComputeLayout(second.width, second.height, 96);
    std::optional<Screenshot> one;
    std::optional<Screenshot> two;
    ASSERT_TRUE(sway_.WaitForOutputs(
        [&](const Screenshot& on_first, const Screenshot& on_second) {
          return ShowsBoard(on_first, first_layout) &&
                 ShowsBoard(on_second, second_layout);
        },
        &one, &two))
        << saver->Output();
    // The background at the foot of the output, left of the board.
    std::string output;
    ASSERT_EQ(
        sway_.RunToEnd(
            {"/usr/bin/xdotool", "mousemove", std::to_string(clicked->x + 10),
             std::to_string(clicked->y + clicked->height - 10), "click", "1"},
            sway_.XClient(), &output),
        0)
        << output;
    EXPECT_EQ(saver->WaitExit(milliseconds(3000)), 0) << saver->Output();
  }
}

}  // namespace
}  // namespace mozaru::e2e
