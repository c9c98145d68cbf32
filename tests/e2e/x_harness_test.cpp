// Checks the harness against a real Xvfb: what it reports about windows,
// processes, pixels and the cursor has to be true, or every e2e test built
// on it would pass or fail for the wrong reasons.
#include "tests/support/x_harness.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Xlib defines None and Bool as macros, which break GoogleTest's headers, so
// it has to come after them.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kHelperVariable[] = "MOZARU_E2E_HELPER_WINDOW";

// A stand-in for the programs under test, run as a separate X client: the
// test binary started again with kHelperVariable set to a window title. It
// maps a 200x150 window at (100, 100) that carries _NET_WM_PID, prints the
// clicks and (non-modifier) keys it receives and exits with 0 when asked to
// close (3 if nobody asks within 30 s).
int RunHelperWindow(const char* title) {
  ::Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const ::Window window = XCreateSimpleWindow(
      display, DefaultRootWindow(display), 100, 100, 200, 150, 0, 0, 0x336699);
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title),
                  static_cast<int>(std::string(title).size()));
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  XSelectInput(display, window, ButtonPressMask | KeyPressMask);
  XMapWindow(display, window);
  XFlush(display);

  const auto deadline = std::chrono::steady_clock::now() + seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (XPending(display) == 0) {
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ButtonPress) {
      std::printf("button %u at %d,%d\n", event.xbutton.button, event.xbutton.x,
                  event.xbutton.y);
    } else if (event.type == KeyPress) {
      char text[16];
      KeySym keysym = NoSymbol;
      XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
      if (!IsModifierKey(keysym)) {
        std::printf("key %s%s%s\n", XKeysymToString(keysym),
                    (event.xkey.state & ShiftMask) ? " shift" : "",
                    (event.xkey.state & ControlMask) ? " ctrl" : "");
      }
    } else if (event.type == ClientMessage &&
               static_cast<Atom>(event.xclient.data.l[0]) == delete_window) {
      std::printf("close\n");
      std::fflush(stdout);
      return 0;
    }
    std::fflush(stdout);
  }
  return 3;
}

// Runs before main, so the helper never gets as far as GoogleTest.
[[maybe_unused]] const bool kIsHelper = [] {
  if (const char* title = std::getenv(kHelperVariable)) {
    _exit(RunHelperWindow(title));
  }
  return false;
}();

TEST(XHarnessTest, FindsAndDrivesAnotherClientsWindow) {
  XServer server(640, 480);
  const std::string title = "文字 パズル";
  std::map<std::string, std::string> env = server.ClientEnvironment();
  env[kHelperVariable] = title;
  Process helper({fs::read_symlink("/proc/self/exe").string()}, env);

  const std::optional<::Window> window =
      WaitForWindow(server, helper.pid(), seconds(20));
  ASSERT_TRUE(window.has_value()) << helper.Output();
  EXPECT_EQ(WaitForWindowNamed(server, title, seconds(1)), window);
  EXPECT_EQ(WindowTitle(server, *window), title);
  EXPECT_EQ(WindowPid(server, *window), helper.pid());
  EXPECT_EQ(WindowGeometry(server, *window), (Geometry{100, 100, 200, 150}));

  Click(server, 150, 130);
  Click(server, 160, 140, 3);
  Wheel(server, 150, 130, true);
  Wheel(server, 150, 130, false);
  // The server starts with PointerRoot focus and the pointer is over the
  // window, so keys reach it without FocusWindow.
  for (const char* keys : {"a", "A", "5", "ctrl+q", "shift+Return", "Escape"}) {
    PressKey(server, keys);
  }
  const std::string expected =
      "button 1 at 50,30\n"
      "button 3 at 60,40\n"
      "button 4 at 50,30\n"
      "button 5 at 50,30\n"
      "key a\n"
      "key A shift\n"
      "key 5\n"
      "key q ctrl\n"
      "key Return shift\n"
      "key Escape\n";
  EXPECT_TRUE(
      WaitUntil([&] { return helper.Output() == expected; }, seconds(10)))
      << helper.Output();

  RequestClose(server, *window);
  EXPECT_EQ(helper.WaitExit(seconds(10)), 0) << helper.Output();
  EXPECT_EQ(helper.Output(), expected + "close\n");
  EXPECT_TRUE(
      WaitUntil([&] { return !WindowExists(server, *window); }, seconds(5)));
}

TEST(XHarnessTest, InputWithoutAKeyIsRefused) {
  XServer server(320, 240);
  for (const char* keys : {"NoSuchKey", "ctrl+", "Hyperdrive+a", ""}) {
    EXPECT_THROW(PressKey(server, keys), std::runtime_error) << keys;
  }
}

TEST(XHarnessTest, ScreenshotsShowWindowsOverTheBlackRoot) {
  XServer server(640, 480);
  const Rgb brick = {200, 40, 10};
  const ::Window host = CreateWindow(server, 20, 30, 152, 112, brick);

  const Screenshot screen = TakeScreenshot(server);
  ASSERT_EQ(screen.width(), 640);
  ASSERT_EQ(screen.height(), 480);
  EXPECT_EQ(screen.Count(0, 0, 640, 480, brick), 152 * 112);
  EXPECT_EQ(screen.Count(20, 30, 152, 112, brick), 152 * 112);
  EXPECT_EQ(screen.At(19, 30), (Rgb{0, 0, 0}));
  EXPECT_EQ(screen.At(172, 142), (Rgb{0, 0, 0}));
  EXPECT_EQ(screen.Count(20, 30, 152, 112, {205, 35, 15}, 5), 152 * 112);
  EXPECT_EQ(screen.Count(20, 30, 152, 112, {205, 35, 15}, 4), 0);
  EXPECT_THROW(screen.At(640, 0), std::out_of_range);

  // A window partly off the screen is cut to the part that shows; the
  // window on top of it shows in its picture.
  const ::Window edge = CreateWindow(server, 600, 400, 100, 100, {0, 0, 255});
  CreateWindow(server, 630, 470, 5, 5, {0, 255, 0});
  const Screenshot corner = TakeScreenshot(server, edge);
  ASSERT_EQ(corner.width(), 40);
  ASSERT_EQ(corner.height(), 80);
  EXPECT_EQ(corner.Count(0, 0, 40, 80, {0, 0, 255}), 40 * 80 - 25);
  EXPECT_EQ(corner.At(30, 70), (Rgb{0, 255, 0}));

  const Screenshot area = TakeScreenshot(server, host);
  ASSERT_EQ(area.width(), 152);
  ASSERT_EQ(area.height(), 112);
  EXPECT_EQ(area.Count(0, 0, 152, 112, brick), 152 * 112);

  const std::string png = ::testing::TempDir() + "x_harness_screen_" +
                          std::to_string(getpid()) + ".png";
  ASSERT_TRUE(screen.SavePng(png));
  cairo_surface_t* loaded = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(loaded), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(loaded), 640);
  const auto* row = reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(loaded) +
      40 * cairo_image_surface_get_stride(loaded));
  EXPECT_EQ(row[30] & 0xffffff, 0xc8280aU);
  EXPECT_EQ(row[10] & 0xffffff, 0U);
  cairo_surface_destroy(loaded);
  fs::remove(png);

  DestroyWindow(server, host);
  EXPECT_FALSE(WindowExists(server, host));
  EXPECT_EQ(TakeScreenshot(server).Count(20, 30, 152, 112, {0, 0, 0}),
            152 * 112);
  // A gone window is an answer or a clear exception, never a dead process.
  DestroyWindow(server, host);
  EXPECT_THROW(WindowGeometry(server, host), std::runtime_error);
  EXPECT_THROW(TakeScreenshot(server, host), std::runtime_error);
  EXPECT_THROW(RequestClose(server, host), std::runtime_error);
  EXPECT_FALSE(TransientFor(server, host).has_value());
  EXPECT_FALSE(WindowPid(server, host).has_value());
}

TEST(XHarnessTest, ReportsWindowsTheirTitlesAndOwners) {
  XServer server(640, 480);
  ::Display* display = server.connection();
  const ::Window main = CreateWindow(server, 10, 10, 300, 200);
  const ::Window dialog = CreateWindow(server, 50, 50, 100, 80);
  XSetTransientForHint(display, dialog, main);
  XStoreName(display, dialog, "Caf\xe9");  // WM_NAME is Latin-1.
  const std::string title = "モザル";
  XChangeProperty(display, main, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  // A window embedded in a host, as the saver's preview is.
  const ::Window embedded = CreateWindow(server, 0, 0, 40, 30);
  XReparentWindow(display, embedded, dialog, 5, 6);
  XMapWindow(display, embedded);
  const long pid = 424242;
  XChangeProperty(display, embedded, XInternAtom(display, "_NET_WM_PID", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSync(display, False);

  EXPECT_EQ(TopLevelWindows(server), (std::vector<::Window>{main, dialog}));
  EXPECT_EQ(ChildWindows(server, dialog), std::vector<::Window>{embedded});
  EXPECT_EQ(TransientFor(server, dialog), main);
  EXPECT_EQ(TransientFor(server, main), std::nullopt);
  EXPECT_EQ(WindowTitle(server, main), title);
  EXPECT_EQ(WindowTitle(server, dialog), "Caf\xc3\xa9");
  EXPECT_EQ(WaitForWindowNamed(server, title, seconds(1)), main);
  EXPECT_EQ(WaitForWindow(server, 424242, seconds(1)), embedded);
  EXPECT_EQ(WindowGeometry(server, embedded), (Geometry{55, 56, 40, 30}));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForWindowNamed(server, "absent", milliseconds(200)),
            std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));

  XUnmapWindow(display, dialog);
  XSync(display, False);
  EXPECT_EQ(TopLevelWindows(server), std::vector<::Window>{main});
  EXPECT_TRUE(WindowExists(server, dialog));
  EXPECT_FALSE(WindowViewable(server, embedded));
  EXPECT_EQ(WaitForWindow(server, 424242, milliseconds(50)), std::nullopt);
}

TEST(XHarnessTest, CursorIsBlankFollowsTheCursorUnderThePointer) {
  XServer server(320, 240);
  ::Display* display = server.connection();
  // Xvfb's root cursor is the visible "X", even though Xvfb does not draw it.
  EXPECT_FALSE(CursorIsBlank(server));

  const ::Window host = CreateWindow(server, 0, 0, 100, 100);
  const char bits[] = {0};
  const Pixmap empty = XCreateBitmapFromData(display, host, bits, 1, 1);
  XColor black = {};
  const Cursor blank =
      XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
  XDefineCursor(display, host, blank);
  XSync(display, False);

  MoveMouse(server, 50, 50);
  EXPECT_TRUE(WaitUntil([&] { return CursorIsBlank(server); }, seconds(2)));
  MoveMouse(server, 200, 200);
  EXPECT_TRUE(WaitUntil([&] { return !CursorIsBlank(server); }, seconds(2)));
  XFreeCursor(display, blank);
  XFreePixmap(display, empty);
}

TEST(ProcessTest, ReportsExitCodesAndDeathsBySignal) {
  const struct {
    const char* script;
    int code;
  } kCases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
  };
  for (const auto& c : kCases) {
    Process process({"sh", "-c", c.script});
    EXPECT_EQ(process.WaitExit(seconds(10)), c.code) << c.script;
    EXPECT_FALSE(process.Running()) << c.script;
  }

  Process sleeper({"sleep", "60"});
  EXPECT_EQ(sleeper.WaitExit(milliseconds(100)), std::nullopt);
  EXPECT_TRUE(sleeper.Running());
  sleeper.Signal(SIGINT);
  EXPECT_EQ(sleeper.WaitExit(seconds(10)), 128 + SIGINT);
}

TEST(ProcessTest, CapturesOutputAndPassesEnvironment) {
  Process process(
      {"sh", "-c", "echo out; echo err >&2; echo \"$MOZARU_VALUE\""},
      {{"MOZARU_VALUE", "値 1"}});
  ASSERT_EQ(process.WaitExit(seconds(10)), 0);
  EXPECT_EQ(process.Output(), "out\nerr\n値 1\n");

  // Far more than a pipe holds: the child only finishes if the harness keeps
  // draining while nobody calls Output().
  Process chatty({"sh", "-c", "head -c 1000000 /dev/zero | tr '\\0' x"});
  ASSERT_EQ(chatty.WaitExit(seconds(20)), 0);
  EXPECT_EQ(chatty.Output(), std::string(1000000, 'x'));
}

TEST(ProcessTest, DestructorKillsAndReapsTheChild) {
  pid_t pid;
  {
    Process sleeper({"sleep", "60"});
    pid = sleeper.pid();
    ASSERT_TRUE(fs::exists("/proc/" + std::to_string(pid)));
  }
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));

  // A grandchild that keeps the output pipe open must not keep the
  // destructor waiting for end of file.
  pid_t grandchild = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    Process parent({"sh", "-c", "sleep 30 & echo $!"});
    ASSERT_EQ(parent.WaitExit(seconds(10)), 0);
    grandchild = std::stoi(parent.Output());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
  kill(grandchild, SIGKILL);
}

TEST(ProcessTest, MissingProgramsAreReportedByName) {
  for (const char* program : {"/nonexistent/mozaru", "mozaru-not-on-path"}) {
    try {
      Process process({program});
      ADD_FAILURE() << program << " started";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(program), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace mozaru::e2e
