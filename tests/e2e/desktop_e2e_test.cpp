// The saver among the rest of the desktop, under a private Xvfb: it does not
// hold off the X server's own screen saver (the lock and the monitor
// power-off hang on it), it is never started over itself, and while it
// shows, no key reaches the window that had the focus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/design.h"
#include "tests/support/files.h"
#include "tests/support/x_harness.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using namespace on1024x768;

class DesktopE2eTest : public ::testing::Test {
 protected:
  DesktopE2eTest() : server_(1024, 768) {}

  std::unique_ptr<Process> Start() {
    return std::make_unique<Process>(
        std::vector<std::string>{installation_.program(), "/s"},
        server_.ClientEnvironment());
  }

  // Whether the saver's first frame is on the screen (the tiles are lime).
  bool BoardShows() {
    return TakeScreenshot(server_).Count(kFrameLeft, kFrameTop, kFrameSize,
                                         kFrameSize, kLime) > 20000;
  }

  std::unique_ptr<Process> StartSaver() {
    std::unique_ptr<Process> saver = Start();
    EXPECT_TRUE(WaitForWindow(server_, saver->pid(), kXTimeout))
        << saver->Output();
    EXPECT_TRUE(WaitUntil([this] { return BoardShows(); }, kXTimeout));
    return saver;
  }

  XServer server_;
  // The saver with MozaruData beside it, in a folder of its own.
  const test::Installed installation_{"mozaru-desktop-e2e.", MOZARU_SAVER,
                                      "もざるセーバー.scr", MOZARU_SOURCE_DIR,
                                      "[Timer]\nInterval=200\n"};
};

int ScreenSaverState(::Display* display) {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
  const int state = info->state;
  XFree(info);
  return state;
}

TEST_F(DesktopE2eTest, XScreenSaverStillActivatesWhileItRuns) {
  ::Display* display = server_.connection();
  int event_base = 0;
  int error_base = 0;
  ASSERT_TRUE(XScreenSaverQueryExtension(display, &event_base, &error_base));
  // As `xset s 2`: the server's saver starts after 2 s without input.
  XSetScreenSaver(display, 2, 0, DontPreferBlanking, AllowExposures);
  std::unique_ptr<Process> saver = StartSaver();
  XResetScreenSaver(display);
  XSync(display, False);
  EXPECT_EQ(ScreenSaverState(display), ScreenSaverOff);
  EXPECT_TRUE(WaitUntil(
      [display] { return ScreenSaverState(display) == ScreenSaverOn; },
      milliseconds(10000)))
      << "state " << ScreenSaverState(display);
  EXPECT_TRUE(saver->Running());
  saver->Signal(SIGTERM);
  EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
}

TEST_F(DesktopE2eTest, NeverStartedOverItself) {
  std::unique_ptr<Process> first = StartSaver();
  const std::optional<::Window> window =
      WaitForWindow(server_, first->pid(), kXTimeout);
  ASSERT_TRUE(window);

  std::unique_ptr<Process> second = Start();
  const auto started = std::chrono::steady_clock::now();
  bool second_showed = false;
  // Watched while it runs: a window that flashed up would count too.
  WaitUntil(
      [&] {
        for (::Window top : TopLevelWindows(server_)) {
          second_showed |= WindowPid(server_, top) == second->pid();
        }
        return !second->Running();
      },
      milliseconds(2000));
  EXPECT_EQ(second->WaitExit(milliseconds(0)), 0) << second->Output();
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(2100));
  EXPECT_FALSE(second_showed);
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(WindowViewable(server_, *window));

  // A saver that was killed leaves no lock behind.
  first->Signal(SIGKILL);
  EXPECT_EQ(first->WaitExit(kXTimeout), 128 + SIGKILL);
  std::unique_ptr<Process> third = StartSaver();
  EXPECT_TRUE(third->Running());
  Click(server_, kBackgroundX, kBackgroundY);
  EXPECT_EQ(third->WaitExit(kXTimeout), 0);
}

// A window of another program that has the focus and counts the keys it
// gets, over its own connection.
class KeyRecorder {
 public:
  explicit KeyRecorder(XServer& server)
      : display_(XOpenDisplay(server.display().c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open display");
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                  300, 200, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~KeyRecorder() { XCloseDisplay(display_); }

  ::Window window() const { return window_; }

  // Key presses that arrived since the last call.
  int TakeKeyPresses() {
    XSync(display_, False);
    int presses = 0;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      presses += event.type == KeyPress && event.xkey.window == window_;
    }
    return presses;
  }

 private:
  ::Display* display_;
  ::Window window_;
};

// Whether some client holds the keyboard: our own try to grab it is refused.
bool KeyboardGrabbedElsewhere(::Display* display) {
  const int status = XGrabKeyboard(display, DefaultRootWindow(display), False,
                                   GrabModeAsync, GrabModeAsync, CurrentTime);
  if (status == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
  XSync(display, False);
  return status == AlreadyGrabbed;
}

TEST_F(DesktopE2eTest, KeysNeverReachTheWindowBeneath) {
  // Once with the keyboard free, once held by another client while the
  // saver comes up (as an open menu holds it), so the saver must try again.
  for (const bool held_at_start : {false, true}) {
    SCOPED_TRACE(held_at_start ? "grab held at start" : "keyboard free");
    KeyRecorder recorder(server_);
    FocusWindow(server_, recorder.window());
    WaitUntil([&] { return WindowViewable(server_, recorder.window()); },
              kXTimeout);
    PressKey(server_, "a");
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.TakeKeyPresses() == 1; }, kXTimeout))
        << "the recorder does not see keys to begin with";

    ::Display* other = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(other, nullptr);
    if (held_at_start) {
      ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False,
                              GrabModeAsync, GrabModeAsync, CurrentTime),
                GrabSuccess);
      XSync(other, False);
    }
    std::unique_ptr<Process> saver = Start();
    // The other client lets go a moment after the saver's window shows,
    // well within the time the saver keeps trying.
    ASSERT_TRUE(WaitForWindow(server_, saver->pid(), kXTimeout))
        << saver->Output();
    if (held_at_start) {
      std::this_thread::sleep_for(milliseconds(300));
      XUngrabKeyboard(other, CurrentTime);
      XSync(other, False);
    }
    EXPECT_TRUE(WaitUntil([this] { return BoardShows(); }, kXTimeout));
    EXPECT_TRUE(WaitUntil([&] { return KeyboardGrabbedElsewhere(other); },
                          milliseconds(3000)))
        << "the saver does not hold the keyboard";
    XCloseDisplay(other);
    // Even with the focus handed back to the other window, its keys go to
    // the saver.
    FocusWindow(server_, recorder.window());
    for (const char* key : {"h", "e", "l", "l", "o", "Return", "space"}) {
      PressKey(server_, key);
    }
    EXPECT_TRUE(saver->Running()) << "keys do not end the saver";
    Click(server_, kBackgroundX, kBackgroundY);
    EXPECT_EQ(saver->WaitExit(kXTimeout), 0);
    EXPECT_EQ(recorder.TakeKeyPresses(), 0);
    // The keyboard is free again afterwards.
    FocusWindow(server_, recorder.window());
    PressKey(server_, "b");
    EXPECT_TRUE(
        WaitUntil([&] { return recorder.TakeKeyPresses() == 1; }, kXTimeout));
  }
}

}  // namespace
}  // namespace mozaru::e2e
