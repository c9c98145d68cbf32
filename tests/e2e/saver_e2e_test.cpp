// The real saver program under a private X server, driven by real X input:
// its command lines, dismissal by the mouse, keys that must not end it, the
// close request, the hidden pointer, what it shows, and the preview inside a
// host window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/design.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/x_harness.h"
#include "tests/support/x_suite.h"

// Xlib last: its macros (None, Status, Bool) would hide names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using namespace on1024x768;

// An installed saver of its own: the program with MozaruData beside it.
std::unique_ptr<test::Installed> Install(const std::string& data_ini) {
  return std::make_unique<test::Installed>("mozaru-saver-e2e.", MOZARU_SAVER,
                                           "もざるセーバー.scr",
                                           MOZARU_SOURCE_DIR, data_ini);
}

class SaverE2eTest : public XSuite<1024, 768> {
 protected:
  // Starts the saver with the given arguments and step interval.
  std::unique_ptr<Process> Start(std::vector<std::string> arguments,
                                 int interval_ms = 1000) {
    installation_ =
        Install("[Timer]\nInterval=" + std::to_string(interval_ms) + "\n");
    arguments.insert(arguments.begin(), installation_->program());
    return std::make_unique<Process>(arguments, server_->ClientEnvironment());
  }

  // Starts the saver full screen and waits for its window.
  std::unique_ptr<Process> StartSaver(int interval_ms = 1000) {
    std::unique_ptr<Process> saver = Start({"/s"}, interval_ms);
    window_ = WaitForWindow(*server_, saver->pid(), kXTimeout);
    EXPECT_TRUE(window_.has_value()) << saver->Output();
    // The first frame is painted once the tiles show and the picture's
    // bands have reached the foot of the screen (the root window behind the
    // saver is black, the shipped pictures are light there).
    EXPECT_TRUE(WaitUntil(
        [] {
          const Screenshot shot = TakeScreenshot(*server_);
          return shot.Count(kFrameLeft, kFrameTop, kFrameSize, kFrameSize,
                            kLime) > 20000 &&
                 !(shot.At(1023, 767) == kBlack);
        },
        kXTimeout));
    return saver;
  }

  static bool StaysRunning(Process& process, milliseconds for_how_long) {
    return !process.WaitExit(for_how_long).has_value();
  }

  std::unique_ptr<test::Installed> installation_;
  std::optional<::Window> window_;
};

TEST_F(SaverE2eTest, CommandLinesThatStartNothing) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
  };
  const Case cases[] = {
      {{"/s:1"}, 0},
      {{"/S1"}, 0},
      {{"-s"}, 0},
      {{"s"}, 0},
      {{"/a"}, 0},
      {{"/x"}, 0},
      {{"/p"}, 1},
      {{"/p", "abc"}, 1},
      {{"/p", "0"}, 1},
      {{"/P", "12x"}, 1},
      {{"/p", "2143289343"}, 1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Process> saver = Start(c.arguments);
    EXPECT_EQ(saver->WaitExit(kXTimeout), c.exit_code) << c.arguments[0];
    EXPECT_FALSE(WaitForWindow(*server_, saver->pid(), milliseconds(0)));
    if (c.exit_code == 1) {
      const std::string rejected = c.arguments.size() > 1 ? c.arguments[1] : "";
      EXPECT_NE(saver->Output().find("'" + rejected + "'"), std::string::npos)
          << saver->Output();
    }
  }
  // A command line that starts nothing is decided before the toolkit opens
  // a display, so it ends with 0 where there is none, and says only what
  // was not understood.
  for (const char* argument : {"/x", "-s"}) {
    std::map<std::string, std::string> no_display =
        server_->ClientEnvironment();
    no_display["DISPLAY"] = ":65000";
    no_display["WAYLAND_DISPLAY"] = "no-such-wayland-socket";
    installation_ = Install("");
    Process saver({installation_->program(), argument}, no_display);
    EXPECT_EQ(saver.WaitExit(kXTimeout), 0) << argument;
    EXPECT_EQ(
        saver.Output(),
        "もざるセーバー: unknown argument '" + std::string(argument) +
            "'\nusage: もざるセーバー.scr [/s | /p WINDOW | /c | --register | "
            "--unregister]\n"
            "(--help tells more)\n")
        << argument;
  }
}

TEST_F(SaverE2eTest, FillsTheScreenWithoutPointer) {
  std::unique_ptr<Process> saver = StartSaver();
  ASSERT_TRUE(window_);
  EXPECT_EQ(WindowGeometry(*server_, *window_), (Geometry{0, 0, 1024, 768}));
  EXPECT_TRUE(WaitUntil([] { return CursorIsBlank(*server_); }, kXTimeout));
  const Screenshot shot = TakeScreenshot(*server_);
  shot.SavePng(fs::temp_directory_path() / "mozaru-board.png");
  // The frame, lime tiles, the lifted tile above the frame, the count label.
  EXPECT_EQ(shot.At(kFrameLeft + 1, kFrameTop + 1), kBlack);
  int lime_tiles = 0;
  for (int k = 0; k < 16; ++k) {
    const Point slot = Slot(kFrameLeft, kFrameTop, k);
    lime_tiles += shot.At(slot.x + 1, slot.y + kTileSize - 1) == kLime;
  }
  EXPECT_EQ(lime_tiles, 15) << "one slot is empty";
  EXPECT_EQ(shot.At(kFrameLeft + 1, kFrameTop - 100 + kTileSize - 1), kLime);
  EXPECT_GT(shot.Count(616, 24, 105, 65, kWhite), 100);
  // GTK only comes for an error box.
  EXPECT_FALSE(Maps(saver->pid(), "libgtk-3.so"));
  RequestClose(*server_, *window_);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
  EXPECT_FALSE(CursorIsBlank(*server_));
}

TEST_F(SaverE2eTest, MoveEndsTheSaverOnlyFromTheThirdTick) {
  std::unique_ptr<Process> saver = StartSaver(1000);
  MoveMouse(*server_, kBackgroundX, kBackgroundY);
  MoveMouse(*server_, kBackgroundX + 3, kBackgroundY - 3);
  EXPECT_TRUE(StaysRunning(*saver, milliseconds(500)));
  std::this_thread::sleep_for(milliseconds(3200));
  MoveMouse(*server_, kBackgroundX, kBackgroundY);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
}

TEST_F(SaverE2eTest, ClickOnTheBackgroundEndsItAtOnce) {
  for (int button : {1, 2, 3}) {
    std::unique_ptr<Process> saver = StartSaver(1000);
    Click(*server_, kBackgroundX, kBackgroundY, button);
    EXPECT_EQ(saver->WaitExit(kXTimeout), 0) << "button " << button;
  }
}

TEST_F(SaverE2eTest, InputThatMustNotEndIt) {
  // The pointer rests on the background from before the start, so the keys
  // and the wheel below come without any pointer movement.
  MoveMouse(*server_, kBackgroundX, kBackgroundY);
  std::unique_ptr<Process> saver = StartSaver(200);
  std::this_thread::sleep_for(milliseconds(1000));  // armed: past tick 3
  for (const char* key : {"a", "5", "space", "Return", "Escape"}) {
    PressKey(*server_, key);
  }
  // The wheel where the pointer rests: a fake motion to the same place would
  // still be a pointer move, so the buttons are pressed on their own.
  for (const char* button : {"4", "5"}) {
    Process wheel({"xdotool", "click", button}, server_->ClientEnvironment());
    EXPECT_EQ(wheel.WaitExit(kXTimeout), 0);
  }
  EXPECT_TRUE(StaysRunning(*saver, milliseconds(500))) << "keys or wheel";

  // The frame and its tiles, the lifted tile's place, the count label.
  const std::pair<int, int> covered[] = {
      {kFrameLeft + 1, kFrameTop + 1},     {kFrameLeft + 45, kFrameTop + 45},
      {kFrameLeft + 200, kFrameTop + 200}, {kFrameLeft + 370, kFrameTop + 370},
      {kFrameLeft + 45, kFrameTop - 55},   {700, 60},
  };
  for (const auto& [x, y] : covered) {
    MoveMouse(*server_, x, y);
    Click(*server_, x, y, 1);
    Click(*server_, x, y, 3);
    EXPECT_TRUE(StaysRunning(*saver, milliseconds(100))) << x << "," << y;
  }
  EXPECT_TRUE(StaysRunning(*saver, milliseconds(500)));
  Click(*server_, kBackgroundX, kBackgroundY);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
}

// Whether another client can take the keyboard or the pointer now. A
// grab that it gets is given back at once.
bool InputFree(XServer& server) {
  ::Display* x = server.connection();
  const ::Window root = DefaultRootWindow(x);
  const bool keyboard =
      XGrabKeyboard(x, root, False, GrabModeAsync, GrabModeAsync,
                    CurrentTime) == GrabSuccess;
  if (keyboard) XUngrabKeyboard(x, CurrentTime);
  const bool pointer =
      XGrabPointer(x, root, False, ButtonPressMask, GrabModeAsync,
                   GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
  if (pointer) XUngrabPointer(x, CurrentTime);
  XSync(x, False);
  return keyboard || pointer;
}

// Another client holds the keyboard and the pointer as the saver starts,
// and lets go only well after the saver's first few attempts. The saver
// goes on trying while it shows, and takes both then.
TEST_F(SaverE2eTest, TakesTheInputOnceAnotherClientLetsGo) {
  ::Display* other = XOpenDisplay(server_->display().c_str());
  ASSERT_NE(other, nullptr);
  const ::Window root = DefaultRootWindow(other);
  ASSERT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync,
                          CurrentTime),
            GrabSuccess);
  ASSERT_EQ(XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, 0, 0, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  std::unique_ptr<Process> saver = StartSaver(1000);
  // The time is what matters here: the saver once gave up after two
  // seconds.
  std::this_thread::sleep_for(milliseconds(4000));
  XUngrabPointer(other, CurrentTime);
  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  EXPECT_TRUE(WaitUntil([] { return !InputFree(*server_); }, kXTimeout));
  XCloseDisplay(other);
  Click(*server_, kBackgroundX, kBackgroundY);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
  EXPECT_TRUE(InputFree(*server_));
}

TEST_F(SaverE2eTest, TerminationSignalsEndItCleanly) {
  // The exit itself can take a while in a sanitizer build on a busy
  // machine (the leak check runs then), so the wait is generous; a saver
  // that ignored the signal would still be caught.
  for (int signal : {SIGTERM, SIGINT}) {
    std::unique_ptr<Process> saver = StartSaver(1000);
    saver->Signal(signal);
    EXPECT_EQ(saver->WaitExit(kXTimeout), 0) << "signal " << signal;
    EXPECT_FALSE(CursorIsBlank(*server_));
  }
}

// The window carries the application title in the user's language, also
// in the legacy WM_NAME that tools without UTF-8 read; under the C locale
// that is the English title.
TEST_F(SaverE2eTest, WindowIsNamedInTheUsersLanguage) {
  struct Case {
    const char* locale;
    const char* title;
  };
  for (const Case& c :
       {Case{"C", "Mozaru Saver"}, Case{"ja_JP.UTF-8", "もざるセーバー"}}) {
    SCOPED_TRACE(c.locale);
    installation_ = Install("");
    std::map<std::string, std::string> env = server_->ClientEnvironment();
    env["LC_ALL"] = c.locale;
    Process saver({installation_->program(), "/s"}, env);
    const std::optional<::Window> window =
        WaitForWindow(*server_, saver.pid(), kXTimeout);
    ASSERT_TRUE(window.has_value()) << saver.Output();
    EXPECT_EQ(WindowTitle(*server_, *window), c.title);
    XTextProperty name{};
    ASSERT_NE(XGetWMName(server_->connection(), *window, &name), 0)
        << "no WM_NAME";
    ASSERT_NE(name.value, nullptr);
    if (std::string(c.locale) == "C") {
      EXPECT_EQ(
          std::string(reinterpret_cast<const char*>(name.value), name.nitems),
          c.title);
    }
    XFree(name.value);
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitExit(kXTimeout), 0);
  }
}

TEST_F(SaverE2eTest, TerminationSignalWhileStartingEndsItCleanly) {
  // A host may stop the saver at any moment of its start: as it opens the
  // display, while it loads the first picture, as the window shows. Each
  // moment must end it with success, never by the signal's default action.
  // Before its first line runs no program can catch a signal, so the
  // moments are counted from when it does; they are picked by the clock on
  // purpose, since nothing else can be waited for before the window exists.
  for (int delay_ms : {0, 20, 60, 150, 400}) {
    std::unique_ptr<Process> saver = Start({"/s"});
    ASSERT_TRUE(WaitUntil([&] { return saver->Catches(SIGTERM); }, kXTimeout))
        << saver->Output();
    std::this_thread::sleep_for(milliseconds(delay_ms));
    saver->Signal(SIGTERM);
    EXPECT_EQ(saver->WaitExit(kXTimeout), 0) << "after " << delay_ms << " ms";
    EXPECT_FALSE(CursorIsBlank(*server_)) << "after " << delay_ms << " ms";
  }
}

// After the first frame a tick paints only what it changed, not the whole
// screen once more: a mark another client draws on the saver's background
// stays there while tiles move.
TEST_F(SaverE2eTest, TicksRepaintOnlyWhatChanged) {
  std::unique_ptr<Process> saver = StartSaver();  // a tick a second
  ASSERT_TRUE(window_.has_value());
  const Screenshot first = TakeScreenshot(*server_);
  constexpr Rgb kMark{0x12, 0x34, 0x56};
  FillBox(*server_, *window_, 1000, 740, 16, 16, kMark);
  // The first tick moves nothing; by the time a tile has moved, two have
  // passed.
  auto board_changed = [&] {
    const Screenshot now = TakeScreenshot(*server_);
    for (int y = kFrameTop; y < kFrameTop + kFrameSize; y += 3) {
      for (int x = kFrameLeft; x < kFrameLeft + kFrameSize; x += 3) {
        if (!(now.At(x, y) == first.At(x, y))) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(board_changed, kXTimeout));
  EXPECT_EQ(TakeScreenshot(*server_).Count(1000, 740, 16, 16, kMark), 256);
  Click(*server_, kBackgroundX, kBackgroundY);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
}

// Another window laid over the saver's background and taken away again
// leaves the background as it was: the saver keeps only part of its picture
// and reads the rest again for the exposure.
TEST_F(SaverE2eTest, UncoveredBackgroundComesBack) {
  std::unique_ptr<Process> saver = StartSaver();
  ASSERT_TRUE(window_.has_value());
  // Below the strips and left of the board: background in every state.
  constexpr int kLeft = 0;
  constexpr int kTop = 520;
  constexpr int kWidth = 500;
  constexpr int kHeight = 248;
  constexpr Rgb kCover{0x12, 0x34, 0x56};
  const Screenshot before = TakeScreenshot(*server_);
  const ::Window cover =
      CreateWindow(*server_, kLeft, kTop, kWidth, kHeight, kCover);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return TakeScreenshot(*server_).Count(kLeft, kTop, kWidth, kHeight,
                                              kCover) == kWidth * kHeight;
      },
      kXTimeout));
  DestroyWindow(*server_, cover);
  const auto unchanged = [&](const Screenshot& now) {
    int same = 0;
    for (int y = kTop; y < kTop + kHeight; ++y) {
      for (int x = kLeft; x < kLeft + kWidth; ++x) {
        same += now.At(x, y) == before.At(x, y);
      }
    }
    return same;
  };
  int same = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        same = unchanged(TakeScreenshot(*server_));
        return same == kWidth * kHeight;
      },
      kXTimeout))
      << same << " of " << kWidth * kHeight << " pixels as before";
  Click(*server_, kBackgroundX, kBackgroundY);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
}

TEST_F(SaverE2eTest, SolvedDisplayOnScreen) {
  std::unique_ptr<Process> saver = StartSaver(60);
  auto tile_colour = [](const Screenshot& shot, int k) {
    const Point slot = Slot(kFrameLeft, kFrameTop, k);
    return shot.At(slot.x + 1, slot.y + kTileSize - 1);
  };
  // The areas of one tick reach the screen one after another, so this
  // waits for the whole solved display: strip 0's foot and every tile.
  Screenshot shot;
  const bool solved = WaitUntil(
      [&] {
        shot = TakeScreenshot(*server_);
        if (shot.Count(16, 481, 42, 15, kRed) != 42 * 15) return false;
        for (int k = 0; k < 16; ++k) {
          if (!(tile_colour(shot, k) == kColumnColours[k / 4])) return false;
        }
        return true;
      },
      kXTimeout);
  ASSERT_EQ(shot.Count(16, 481, 42, 15, kRed), 42 * 15);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(tile_colour(shot, k), kColumnColours[k / 4]) << "tile " << k;
  }
  ASSERT_TRUE(solved);
  // The feet of the strips, below any text, show each column's colour.
  EXPECT_EQ(shot.Count(96, 481, 42 + 23, 15, kYellow), 65 * 15);
  EXPECT_EQ(shot.Count(184, 481, 42 + 22, 15, kFuchsia), 64 * 15);
  EXPECT_EQ(shot.Count(264, 481, 42 + 23, 15, kAqua), 65 * 15);
  // Meaning text in black near the top of the first strip.
  EXPECT_GT(shot.Count(38, 18, 20, 100, kBlack), 50);
  shot.SavePng(fs::temp_directory_path() / "mozaru-solved.png");
  // The pause is waited out and the next puzzle starts: lime tiles again,
  // in all places but the one whose tile waits above the board.
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Screenshot next = TakeScreenshot(*server_);
        int lime = 0;
        for (int k = 0; k < 16; ++k) lime += tile_colour(next, k) == kLime;
        return lime == 15;
      },
      kXTimeout));
  Click(*server_, kBackgroundX, kBackgroundY);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
}

TEST_F(SaverE2eTest, PreviewFillsItsHostAndEndsWithIt) {
  const ::Window host = CreateWindow(*server_, 100, 100, 152, 112);
  std::unique_ptr<Process> preview = Start({"/p", std::to_string(host)});
  ASSERT_TRUE(WaitUntil([&] { return !ChildWindows(*server_, host).empty(); },
                        kXTimeout))
      << preview->Output();
  const ::Window child = ChildWindows(*server_, host).front();
  EXPECT_EQ(WindowGeometry(*server_, child), (Geometry{100, 100, 152, 112}));
  // The squeezed picture: the four coloured columns of the solved board
  // in the right half, the strips at the left.
  Screenshot shot;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = TakeScreenshot(*server_, host);
        return shot.Count(0, 0, 152, 112, kRed, 40) > 50;
      },
      kXTimeout));
  EXPECT_GT(shot.Count(80, 30, 75, 70, kRed, 40), 20);
  EXPECT_GT(shot.Count(80, 30, 75, 70, kAqua, 40), 20);
  EXPECT_GT(shot.Count(0, 0, 40, 60, kYellow, 40), 20);
  DestroyWindow(*server_, host);
  EXPECT_EQ(preview->WaitExit(kXTimeout), 0);
}

// The host is someone else's window: the preview never maps it, and
// refuses, with a message, an InputOnly one, in which nothing can be drawn.
TEST_F(SaverE2eTest, PreviewLeavesItsHostAsItIs) {
  ::Display* x = server_->connection();
  const ::Window hidden = CreateWindow(*server_, 100, 100, 152, 112);
  XUnmapWindow(x, hidden);
  XSetWindowAttributes no_attributes{};
  const ::Window input_only =
      XCreateWindow(x, DefaultRootWindow(x), 300, 100, 152, 112, 0, 0,
                    InputOnly, CopyFromParent, 0, &no_attributes);
  XSync(x, False);
  auto child_count = [&](::Window parent) {
    ::Window root = 0;
    ::Window up = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, parent, &root, &up, &children, &count) == 0) return 0u;
    if (children != nullptr) XFree(children);
    return count;
  };

  std::unique_ptr<Process> preview = Start({"/p", std::to_string(hidden)});
  ASSERT_TRUE(WaitUntil([&] { return child_count(hidden) > 0; }, kXTimeout))
      << preview->Output();
  EXPECT_FALSE(WindowViewable(*server_, hidden));
  // Shown by its owner, it shows the preview.
  XMapWindow(x, hidden);
  XSync(x, False);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return TakeScreenshot(*server_, hidden)
                   .Count(0, 0, 152, 112, kRed, 40) > 50;
      },
      kXTimeout));
  // Stopped as a host stops it (the host's going away is tested above).
  preview->Signal(SIGTERM);
  EXPECT_EQ(preview->WaitExit(kXTimeout), 0) << preview->Output();
  DestroyWindow(*server_, hidden);

  preview = Start({"/p", std::to_string(input_only)});
  EXPECT_EQ(preview->WaitExit(kXTimeout), 1);
  EXPECT_NE(preview->Output().find("'" + std::to_string(input_only) +
                                   "' is not a window that can be drawn in"),
            std::string::npos)
      << preview->Output();
  EXPECT_FALSE(WindowViewable(*server_, input_only));
  EXPECT_EQ(child_count(input_only), 0u);
  DestroyWindow(*server_, input_only);
}

}  // namespace
}  // namespace mozaru::e2e
