// The saver and the module on a 4K screen of a desktop at 200 %: GDK_SCALE,
// or the session's XSETTINGS as GNOME on Xorg sets them. Both lay the board
// out at twice its pixels over the whole screen, in the same place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/design.h"
#include "tests/support/files.h"
#include "tests/support/x_harness.h"
#include "tests/support/x_settings.h"
#include "tests/support/x_suite.h"

// Xlib last: its macros (None, Status, Bool) would hide names above.
#include <X11/Xlib.h>

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kTimeout{30000};

// The design on a 1920 x 1080 desktop at 96 pixels per inch, in the device
// pixels of its 3840 x 2160 screen: everything twice as large.
constexpr int kScale = 2;
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kFrameLeft = kScale * 970;
constexpr int kFrameTop = kScale * 450;
constexpr int kScaledFrame = kScale * kFrameSize;
constexpr int kScaledTile = kScale * kTileSize;
constexpr int kScaledMargin = kScale * kMargin;

// Whether the screen shows the scrambled board at the 2x place: the black
// margins of the frame, and lime tiles in all but one slot.
bool ShowsBoardAtTwiceThePixels(const Screenshot& shot) {
  if (shot.Count(kFrameLeft, kFrameTop, kScaledMargin, kScaledFrame, kBlack) !=
          kScaledMargin * kScaledFrame ||
      shot.Count(kFrameLeft, kFrameTop, kScaledFrame, kScaledMargin, kBlack) !=
          kScaledMargin * kScaledFrame) {
    return false;
  }
  int lime_tiles = 0;
  for (int k = 0; k < 16; ++k) {
    const Point slot = Slot(kFrameLeft, kFrameTop, k, kScale);
    const int bottom = slot.y + kScaledTile - 1;
    // Both bottom corners, below the character.
    lime_tiles += shot.At(slot.x, bottom) == kLime &&
                  shot.At(slot.x + kScaledTile - 1, bottom) == kLime;
  }
  return lime_tiles == 15;
}

// Whether the background reaches every corner of the screen: no part of
// it is left black.
bool BackgroundEverywhere(const Screenshot& shot) {
  for (const auto& [x, y] :
       {std::pair{0, 0}, std::pair{kWidth - 1, 0}, std::pair{0, kHeight - 1},
        std::pair{kWidth - 1, kHeight - 1},
        std::pair{kWidth / 4 * 3, kHeight / 4 * 3}}) {
    if (shot.At(x, y) == kBlack) return false;
  }
  // The foot of the screen, below everything the form draws.
  return shot.Count(0, kHeight - 200, kWidth, 200, kBlack) == 0;
}

class ScaledScreenE2eTest : public XSuite<kWidth, kHeight> {
 protected:
  std::unique_ptr<Process> StartSaver(
      std::map<std::string, std::string> extra = {}) {
    installation_ = Install(MOZARU_SAVER, "もざるセーバー.scr");
    std::map<std::string, std::string> environment =
        server_->ClientEnvironment();
    environment.insert(extra.begin(), extra.end());
    return std::make_unique<Process>(
        std::vector<std::string>{installation_->program(), "/s"}, environment);
  }

  std::unique_ptr<Process> StartModule() {
    installation_ = Install(MOZARU_XSCREENSAVER, "mozaru-xscreensaver");
    return std::make_unique<Process>(
        std::vector<std::string>{installation_->program(), "--root"},
        server_->ClientEnvironment());
  }

  // A program of ours with MozaruData beside it.
  static std::unique_ptr<test::Installed> Install(const std::string& program,
                                                  const std::string& name) {
    return std::make_unique<test::Installed>("mozaru-scaled-e2e.", program,
                                             name, MOZARU_SOURCE_DIR,
                                             "[Timer]\nInterval=60\n");
  }

  static Screenshot WaitForBoard() {
    Screenshot shot;
    WaitUntil(
        [&] {
          shot = TakeScreenshot(*server_);
          return ShowsBoardAtTwiceThePixels(shot) && BackgroundEverywhere(shot);
        },
        kTimeout);
    return shot;
  }

  std::unique_ptr<test::Installed> installation_;
};

TEST_F(ScaledScreenE2eTest, SaverShowsTheDesignAtTwiceThePixels) {
  std::unique_ptr<Process> saver = StartSaver({{"GDK_SCALE", "2"}});
  const Screenshot board = WaitForBoard();
  EXPECT_TRUE(ShowsBoardAtTwiceThePixels(board)) << saver->Output();
  EXPECT_TRUE(BackgroundEverywhere(board));
  board.SavePng(
      (fs::temp_directory_path() / "mozaru-scale2-board.png").string());

  // The solved display: every tile in its column's colour, and the strips
  // at twice their size, each column's pair flush, their feet below any
  // text in the column's colour.
  const int strip_lefts[] = {2 * 16, 2 * 96, 2 * 184, 2 * 264};
  const int strip_widths[] = {2 * (42 + 22), 2 * (42 + 23), 2 * (42 + 22),
                              2 * (42 + 23)};
  const int foot = 2 * 481;
  const int foot_rows = 2 * 15;
  Screenshot shot;
  const bool solved = WaitUntil(
      [&] {
        shot = TakeScreenshot(*server_);
        for (int i = 0; i < 4; ++i) {
          if (shot.Count(strip_lefts[i], foot, strip_widths[i], foot_rows,
                         kColumnColours[i]) != strip_widths[i] * foot_rows) {
            return false;
          }
        }
        for (int k = 0; k < 16; ++k) {
          const Point slot = Slot(kFrameLeft, kFrameTop, k, kScale);
          if (!(shot.At(slot.x, slot.y + kScaledTile - 1) ==
                kColumnColours[k / 4])) {
            return false;
          }
        }
        // Meaning text in black near the top of the first strip, at twice
        // the size: more of it than one strip of 1x text could hold there.
        // The text may come a frame after the feet.
        return shot.Count(2 * 38, 2 * 18, 2 * 20, 2 * 100, kBlack) > 4 * 50;
      },
      kTimeout);
  shot.SavePng(
      (fs::temp_directory_path() / "mozaru-scale2-solved.png").string());
  EXPECT_TRUE(solved) << saver->Output()
                      << "black pixels of the first meaning: "
                      << shot.Count(2 * 38, 2 * 18, 2 * 20, 2 * 100, kBlack);
  EXPECT_TRUE(BackgroundEverywhere(shot));
  Click(*server_, 10, kHeight - 10);
  EXPECT_EQ(saver->WaitExit(kTimeout), 0) << saver->Output();
}

// GNOME on Xorg at 200 %: the session's settings say so, and GDK_SCALE is
// not set. The module reads them from the settings as GDK does for the
// saver, and both put the board in the same place at the same size.
TEST_F(ScaledScreenE2eTest, ModuleAndSaverAgreeOnAScaledDesktop) {
  const SettingsManager manager(*server_,
                                XSettings(false)
                                    .Integer("Xft/DPI", 192 * 1024)
                                    .Integer("Gdk/WindowScalingFactor", 2)
                                    .Integer("Gdk/UnscaledDPI", 96 * 1024)
                                    .bytes());
  std::unique_ptr<Process> saver = StartSaver();
  const Screenshot by_saver = WaitForBoard();
  EXPECT_TRUE(ShowsBoardAtTwiceThePixels(by_saver)) << saver->Output();
  EXPECT_TRUE(BackgroundEverywhere(by_saver));
  Click(*server_, 10, kHeight - 10);
  EXPECT_EQ(saver->WaitExit(kTimeout), 0) << saver->Output();

  // The root window keeps what the saver left; the module's own first
  // frame must replace it before the check means anything.
  XSetWindowBackground(server_->connection(),
                       DefaultRootWindow(server_->connection()), 0);
  XClearWindow(server_->connection(), DefaultRootWindow(server_->connection()));
  XSync(server_->connection(), False);
  ASSERT_FALSE(ShowsBoardAtTwiceThePixels(TakeScreenshot(*server_)));
  std::unique_ptr<Process> module = StartModule();
  const Screenshot by_module = WaitForBoard();
  by_module.SavePng(
      (fs::temp_directory_path() / "mozaru-scale2-module.png").string());
  EXPECT_TRUE(ShowsBoardAtTwiceThePixels(by_module)) << module->Output();
  EXPECT_TRUE(BackgroundEverywhere(by_module));
  module->Signal(SIGTERM);
  EXPECT_EQ(module->WaitExit(kTimeout), 0) << module->Output();
}

}  // namespace
}  // namespace mozaru::e2e
