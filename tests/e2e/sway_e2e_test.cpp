// The programs under a headless sway with two outputs, on GTK's Wayland
// backend and on X11 through Xwayland: the saver draws its puzzle on the
// first output and blacks out the other, a click or (from the third tick)
// a move on the other output ends it, the settings dialog works on Wayland,
// and the modes that need X11 window ids say so where there is no X11.
//
// The pictures go to the temporary folder as mozaru-sway-*.png.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "model/layout.h"
#include "tests/support/design.h"
#include "tests/support/files.h"
#include "tests/support/sway.h"
#include "tests/support/sway_saver.h"

namespace mozaru::e2e {
namespace {

using std::chrono::milliseconds;

constexpr Rgb kSwayGrey{0x3f, 0x3f, 0x3f};  // sway's empty workspace

class SwayE2eTest : public ::testing::Test {
 protected:
  // The first output shows the board (the frame mostly lime tiles) and the
  // second is black from edge to edge. The outputs may show an older frame
  // for a moment, so this polls until both are right.
  void ExpectPuzzleAndCover(const std::string& backend) {
    const Output& first = Sway::Outputs()[0];
    const Output& second = Sway::Outputs()[1];
    const Layout layout = ComputeLayout(first.width, first.height, 96);
    const Rect frame = layout.frame;
    std::optional<Screenshot> puzzle;
    std::optional<Screenshot> cover;
    const bool shown = sway_.WaitForOutputs(
        [&](const Screenshot& on_first, const Screenshot& on_second) {
          return on_first.Count(frame.left, frame.top, frame.width,
                                frame.height,
                                kLime) > frame.width * frame.height / 3 &&
                 on_second.Count(0, 0, second.width, second.height, kBlack) ==
                     second.width * second.height;
        },
        &puzzle, &cover);
    if (puzzle) puzzle->SavePng(SwayPicturePath(backend + "-" + first.name));
    if (cover) cover->SavePng(SwayPicturePath(backend + "-" + second.name));
    ASSERT_TRUE(puzzle && cover) << "grim failed";
    EXPECT_TRUE(shown) << "lime in the frame: "
                       << puzzle->Count(frame.left, frame.top, frame.width,
                                        frame.height, kLime)
                       << ", black on " << second.name << ": "
                       << cover->Count(0, 0, second.width, second.height,
                                       kBlack);
    // Nothing of sway's own background is left on either output.
    EXPECT_EQ(puzzle->Count(0, 0, first.width, first.height, kSwayGrey), 0);
  }

  // XTest input on Xwayland through xdotool, as the clients' user.
  void Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    ASSERT_EQ(sway_.RunToEnd(argv, sway_.XClient(), &output), 0) << output;
  }

  Sway sway_;
};

TEST_F(SwayE2eTest, SaverOnWaylandCoversBothOutputs) {
  const SwaySaver installation(sway_, "[Timer]\nInterval=1000\n");
  std::unique_ptr<Process> saver =
      sway_.Run({installation.program(), "/s"}, sway_.WaylandClient());
  ASSERT_TRUE(
      WaitUntil([&] { return sway_.HasWindowOf(saver->pid()); }, kSwayTimeout))
      << saver->Output();
  ExpectPuzzleAndCover("wayland");
  // Headless sway has no input devices to end it with; a host's stop is
  // the way out here.
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->WaitExit(kSwayTimeout), 0) << saver->Output();
}

// With a keyboard on the seat the saver gets the focus. The focus moving
// between its own windows (the puzzle's output and the cover's) leaves it
// running; the focus taken by another window ends it at once, with 0, and
// gives back the lock: the next saver starts.
TEST_F(SwayE2eTest, SaverOnWaylandEndsWhenTheFocusLeavesIt) {
  const SwaySaver installation(sway_, "[Timer]\nInterval=1000\n");
  const std::unique_ptr<Process> keyboard = sway_.AddKeyboard();
  std::unique_ptr<Process> saver =
      sway_.Run({installation.program(), "/s"}, sway_.WaylandClient());
  ExpectPuzzleAndCover("wayland-focus");
  const pid_t pid = saver->pid();
  ASSERT_TRUE(WaitUntil([&] { return sway_.FocusedOutputOf(pid).has_value(); },
                        kSwayTimeout))
      << saver->Output();
  for (const Output& output :
       {Sway::Outputs()[1], Sway::Outputs()[0], Sway::Outputs()[1]}) {
    SCOPED_TRACE("focus to " + output.name);
    ASSERT_EQ(sway_.Swaymsg({"focus", "output", output.name}), 0);
    EXPECT_TRUE(
        WaitUntil([&] { return sway_.FocusedOutputOf(pid) == output.name; },
                  kSwayTimeout));
  }
  EXPECT_FALSE(saver->WaitExit(milliseconds(1000)).has_value())
      << "the focus among its own windows ended it";

  std::unique_ptr<Process> other =
      sway_.Run({installation.program()}, sway_.WaylandClient());
  ASSERT_TRUE(
      WaitUntil([&] { return sway_.HasWindowOf(other->pid()); }, kSwayTimeout))
      << other->Output();
  ASSERT_EQ(
      sway_.Swaymsg({"[pid=" + std::to_string(other->pid()) + "]", "focus"}),
      0);
  EXPECT_EQ(saver->WaitExit(milliseconds(1000)), 0) << saver->Output();

  std::unique_ptr<Process> next =
      sway_.Run({installation.program(), "/s"}, sway_.WaylandClient());
  EXPECT_TRUE(
      WaitUntil([&] { return sway_.HasWindowOf(next->pid()); }, kSwayTimeout))
      << next->Output();
  next->Signal(SIGTERM);
  EXPECT_EQ(next->WaitExit(kSwayTimeout), 0) << next->Output();
  other->Signal(SIGTERM);
  other->WaitExit(kSwayTimeout);
}

// The first picture of the puzzle never shows beside the desktop: in the
// first picture of the whole layout that shows anything of the saver on
// the first output, the second output is black already.
TEST_F(SwayE2eTest, CoverShowsFromThePuzzlesFirstFrame) {
  const Output& first = Sway::Outputs()[0];
  const Output& second = Sway::Outputs()[1];
  for (const std::string backend : {"wayland", "xwayland"}) {
    SCOPED_TRACE(backend);
    const SwaySaver installation(sway_, "[Timer]\nInterval=1000\n");
    std::unique_ptr<Process> saver = sway_.Run(
        {installation.program(), "/s"},
        backend == "wayland" ? sway_.WaylandClient() : sway_.XClient());
    std::optional<Screenshot> shot;
    ASSERT_TRUE(WaitUntil(
        [&] {
          shot = sway_.Grab("");
          return shot &&
                 shot->Count(first.x, first.y, first.width, first.height,
                             kSwayGrey) < first.width * first.height;
        },
        kSwayTimeout))
        << saver->Output();
    shot->SavePng(SwayPicturePath(backend + "-first-frame"));
    EXPECT_EQ(
        shot->Count(second.x, second.y, second.width, second.height, kBlack),
        second.width * second.height);
    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->WaitExit(kSwayTimeout), 0) << saver->Output();
  }
}

// A compositor sends no frames to a window it does not show: here the
// puzzle's window moved to a workspace in the background of its output
// while the focus stays on the cover, and moved back. Shown again, the
// saver shows its whole picture: the puzzle and the cover, no black band
// below the board, and the board in one piece (one empty slot, as in the
// replay).
TEST_F(SwayE2eTest, SaverOnWaylandIsWholeAfterItWasHidden) {
  const Output& first = Sway::Outputs()[0];
  const Output& second = Sway::Outputs()[1];
  const Layout layout = ComputeLayout(first.width, first.height, 96);
  const SwaySaver installation(sway_, "[Timer]\nInterval=1000\n");
  const std::unique_ptr<Process> keyboard = sway_.AddKeyboard();
  std::unique_ptr<Process> saver =
      sway_.Run({installation.program(), "/s"}, sway_.WaylandClient());
  ExpectPuzzleAndCover("wayland-before-hiding");
  const std::string criteria = "[pid=" + std::to_string(saver->pid());
  ASSERT_EQ(sway_.Swaymsg({"focus", "output", second.name}), 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return sway_.FocusedOutputOf(saver->pid()) == second.name; },
      kSwayTimeout));
  ASSERT_EQ(sway_.Swaymsg({"workspace", "9", "output", first.name}), 0);
  ASSERT_EQ(sway_.Swaymsg({criteria + " workspace=1]", "move", "container",
                           "to", "workspace", "9"}),
            0);
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::optional<Screenshot> shot = sway_.Grab(first.name);
        return shot && shot->Count(0, 0, first.width, first.height,
                                   kSwayGrey) == first.width * first.height;
      },
      kSwayTimeout))
      << "not hidden";
  // Hidden for a few of its ticks: the scenario, not a wait for a state.
  std::this_thread::sleep_for(milliseconds(2500));
  ASSERT_EQ(sway_.Swaymsg({criteria + " workspace=9]", "move", "container",
                           "to", "workspace", "1"}),
            0);
  ExpectPuzzleAndCover("wayland-shown-again");
  const auto empty_slots = [&](const Screenshot& shot) {
    int empty = 0;
    for (const Rect& slot : layout.tiles) {
      empty += shot.Count(slot.left, slot.top, slot.width, slot.height,
                          kBlack) > slot.width * slot.height * 95 / 100;
    }
    return empty;
  };
  // Below the board is background only, and the photo has no black.
  const int top = layout.frame.bottom() + 4;
  std::optional<Screenshot> shot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = sway_.Grab(first.name);
        return shot &&
               shot->Count(0, top, first.width, first.height - top, kBlack) ==
                   0 &&
               empty_slots(*shot) == 1;
      },
      kSwayTimeout));
  ASSERT_TRUE(shot);
  shot->SavePng(SwayPicturePath("wayland-shown-again-whole"));
  EXPECT_EQ(shot->Count(0, top, first.width, first.height - top, kBlack), 0);
  EXPECT_EQ(empty_slots(*shot), 1);
  EXPECT_FALSE(saver->WaitExit(milliseconds(0)).has_value()) << saver->Output();
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->WaitExit(kSwayTimeout), 0) << saver->Output();
}

TEST_F(SwayE2eTest, SaverFollowsOutputsThatComeAndGo) {
  const SwaySaver installation(sway_, "[Timer]\nInterval=1000\n");
  std::unique_ptr<Process> saver =
      sway_.Run({installation.program(), "/s"}, sway_.WaylandClient());
  ExpectPuzzleAndCover("wayland-before-change");
  // A third output (sway's headless backend makes it 1024 x 768) gets a
  // cover of its own.
  std::string output;
  ASSERT_EQ(sway_.Swaymsg({"create_output"}, &output), 0) << output;
  std::optional<Screenshot> added;
  EXPECT_TRUE(WaitUntil(
      [&] {
        added = sway_.Grab("HEADLESS-3");
        return added && added->width() > 0 &&
               added->Count(0, 0, added->width(), added->height(), kBlack) ==
                   added->width() * added->height();
      },
      kSwayTimeout));
  // An output that goes takes its cover along; the puzzle runs on.
  ASSERT_EQ(sway_.Swaymsg({"output", "HEADLESS-2", "disable"}, &output), 0)
      << output;
  EXPECT_FALSE(saver->WaitExit(milliseconds(1500)).has_value())
      << saver->Output();
  const Output& first = Sway::Outputs()[0];
  const Rect frame = ComputeLayout(first.width, first.height, 96).frame;
  std::optional<Screenshot> puzzle = sway_.Grab(first.name);
  ASSERT_TRUE(puzzle);
  EXPECT_GT(
      puzzle->Count(frame.left, frame.top, frame.width, frame.height, kLime),
      frame.width * frame.height / 3);
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->WaitExit(kSwayTimeout), 0) << saver->Output();
}

TEST_F(SwayE2eTest, SaverOnXwaylandCoversBothOutputsAndEndsThere) {
  const Output& second = Sway::Outputs()[1];
  const int x = second.x + 300;
  const int y = second.y + 300;
  {
    SCOPED_TRACE("a click on the other output ends it at once");
    const SwaySaver installation(sway_, "[Timer]\nInterval=1000\n");
    std::unique_ptr<Process> saver =
        sway_.Run({installation.program(), "/s"}, sway_.XClient());
    ExpectPuzzleAndCover("xwayland");
    Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    EXPECT_EQ(saver->WaitExit(milliseconds(2000)), 0) << saver->Output();
  }
  {
    SCOPED_TRACE("a move there ends it from the third tick on");
    const SwaySaver installation(sway_, "[Timer]\nInterval=1500\n");
    std::unique_ptr<Process> saver =
        sway_.Run({installation.program(), "/s"}, sway_.XClient());
    // Waits for the first frame only: the third tick comes 4.5 s after the
    // start.
    ASSERT_TRUE(WaitUntil(
        [&] {
          std::optional<Screenshot> cover = sway_.Grab(second.name);
          return cover && cover->Count(0, 0, second.width, second.height,
                                       kBlack) == second.width * second.height;
        },
        kSwayTimeout));
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    Xdotool({"mousemove", std::to_string(x + 20), std::to_string(y + 20)});
    EXPECT_FALSE(saver->WaitExit(milliseconds(500)).has_value())
        << "a move in the first ticks ended it";
    std::this_thread::sleep_for(milliseconds(4600));  // past the third tick
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    EXPECT_EQ(saver->WaitExit(milliseconds(3000)), 0) << saver->Output();
  }
}

TEST_F(SwayE2eTest, SettingsDialogOnWayland) {
  const SwaySaver installation(sway_, "");
  std::unique_ptr<Process> dialog =
      sway_.Run({installation.program()}, sway_.WaylandClient());
  ASSERT_TRUE(
      WaitUntil([&] { return sway_.HasWindowOf(dialog->pid()); }, kSwayTimeout))
      << dialog->Output();
  // Shown once a dialog's worth of the output is no longer sway's grey:
  // the dialog floats in the middle at its own size.
  const Output& first = Sway::Outputs()[0];
  const int area = first.width * first.height;
  std::optional<Screenshot> shot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = sway_.Grab(first.name);
        return shot &&
               area - shot->Count(0, 0, first.width, first.height, kSwayGrey) >
                   40000;
      },
      kSwayTimeout));
  if (shot) shot->SavePng(SwayPicturePath("settings"));
  // Its application id is its menu entry's name, by which the desktop
  // shows the entry's name and icon for the window.
  std::string tree;
  ASSERT_EQ(sway_.Swaymsg({"-r", "-t", "get_tree"}, &tree), 0) << tree;
  EXPECT_NE(tree.find("\"app_id\": \"mozaru-saver-settings\""),
            std::string::npos)
      << tree;
  std::string output;
  ASSERT_EQ(
      sway_.Swaymsg({"[pid=" + std::to_string(dialog->pid()) + "]", "kill"},
                    &output),
      0)
      << output;
  EXPECT_EQ(dialog->WaitExit(kSwayTimeout), 0) << dialog->Output();
  EXPECT_NE(test::ReadFile(installation.data_ini()).find("Interval="),
            std::string::npos)
      << test::ReadFile(installation.data_ini());
}

TEST_F(SwayE2eTest, WindowIdModesNeedX11) {
  const SwaySaver installation(sway_, "");
  struct Case {
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {{installation.program(), "/p", "12345"}},
      {{installation.module()}},
      {{installation.module(), "--window-id", "12345"}},
  };
  // A Wayland session without X11: no DISPLAY, and no backend forced.
  std::map<std::string, std::string> env = sway_.WaylandClient();
  env.erase("GDK_BACKEND");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    std::string output;
    EXPECT_EQ(sway_.RunToEnd(c.argv, env, &output), 1);
    EXPECT_NE(output.find("needs an X11 display"), std::string::npos) << output;
  }
  // With Xwayland there too, the preview takes X11 although GDK would
  // choose Wayland first, and looks the window up there.
  env["DISPLAY"] = sway_.x_display();
  std::string output;
  EXPECT_EQ(
      sway_.RunToEnd({installation.program(), "/p", "12345"}, env, &output), 1);
  EXPECT_NE(output.find("'12345' is not a window"), std::string::npos)
      << output;
}

}  // namespace
}  // namespace mozaru::e2e
