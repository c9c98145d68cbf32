// The xscreensaver module under a private X server: drawing into a host's
// window and following its size, two instances side by side, a window of
// its own, the root window, its options over Data.ini, and the real
// xscreensaver daemon starting and stopping it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/design.h"
#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/system_user.h"
#include "tests/support/x_harness.h"
#include "tests/support/x_suite.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;

// The inside of the frame, a few pixels in from its edges.
struct Box {
  int x, y, width, height;
  int area() const { return width * height; }
};
// A 1024 x 768 window is laid out at its own size: the frame is at
// (522, 294), 375 pixels square.
constexpr Box kFullFrame{525, 297, 369, 369};
// A 320 x 240 preview shows that layout scaled by 0.3125: (163.1, 91.9),
// 117.2 square.
constexpr Box kPreviewFrame{165, 94, 114, 114};
// 640 x 480 shows the same layout scaled by 0.625: (326.3, 183.8), 234.4.
constexpr Box kLargerPreviewFrame{328, 186, 230, 230};
// 480 x 240 has another shape; its layout is 1440 x 720 (frame at
// (730, 270)), shown at a third: (243.3, 90), 125 square.
constexpr Box kWidePreviewFrame{245, 92, 121, 121};
// Where the 1024 x 768 layout stretched over 480 x 240 would still show
// tiles, right of the frame of the wide layout.
constexpr Box kRightOfWideFrame{380, 100, 30, 80};

int CountIn(const Screenshot& shot, const Box& box, Rgb colour) {
  return shot.Count(box.x, box.y, box.width, box.height, colour);
}

// Lime tiles with black between them and on them: the board in play. The
// black kanji cover much of each tile, the more so when scaled down, where
// their edges blend into the lime.
bool ShowsBoard(const Screenshot& shot, const Box& frame) {
  return CountIn(shot, frame, kLime) > frame.area() / 4 &&
         CountIn(shot, frame, kBlack) > frame.area() / 50;
}

bool SamePicture(const Screenshot& a, const Screenshot& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (!(a.At(x, y) == b.At(x, y))) return false;
    }
  }
  return true;
}

std::string Hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

// The module with MozaruData beside it, as the delivery folder holds them,
// in a folder that any user may read: the daemon test runs it as another
// user.
class Installation {
 public:
  explicit Installation(const std::string& data_ini = "")
      : installed_("mozaru-xss-e2e.", MOZARU_XSCREENSAVER,
                   "mozaru-xscreensaver", MOZARU_SOURCE_DIR, data_ini) {
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      fs::permissions(entry.path(),
                      fs::perms::others_read | fs::perms::group_read |
                          (entry.is_directory()
                               ? fs::perms::others_exec | fs::perms::group_exec
                               : fs::perms::none),
                      fs::perm_options::add);
    }
    fs::permissions(root(), fs::perms(0755));
  }

  fs::path root() const { return installed_.folder(); }
  std::string module() const { return installed_.program(); }

 private:
  test::Installed installed_;
};

class ModuleE2eTest : public XSuite<1024, 768> {
 protected:
  // Starts the module; `host` is XSCREENSAVER_WINDOW, empty for none.
  std::unique_ptr<Process> Start(std::vector<std::string> arguments,
                                 const std::string& host = "",
                                 const std::string& data_ini = "") {
    installations_.push_back(std::make_unique<Installation>(data_ini));
    arguments.insert(arguments.begin(), installations_.back()->module());
    std::map<std::string, std::string> environment =
        server_->ClientEnvironment();
    environment["XSCREENSAVER_WINDOW"] = host;
    environment["ASAN_OPTIONS"] = ChildAsanOptions();
    return std::make_unique<Process>(arguments, environment);
  }

  // Waits until the window shows the board in `frame`.
  static bool WaitForBoard(::Window window, const Box& frame,
                           Screenshot* shot = nullptr) {
    Screenshot last;
    const bool shown = WaitUntil(
        [&] {
          last = TakeScreenshot(*server_, window);
          return ShowsBoard(last, frame);
        },
        kXTimeout);
    if (shot != nullptr) *shot = last;
    return shown;
  }

  static void Resize(::Window window, int width, int height) {
    XResizeWindow(server_->connection(), window, width, height);
    XSync(server_->connection(), False);
  }

  // Ends the module as hosts do, with SIGTERM; it must exit cleanly. How
  // soon is not asked here: on a busy machine, or in a sanitizer build that
  // checks the heap as it exits, any fixed limit would fail now and then.
  static void Terminate(Process& module) {
    module.Signal(SIGTERM);
    EXPECT_EQ(module.WaitExit(kXTimeout), 0) << module.Output();
  }

  std::vector<std::unique_ptr<Installation>> installations_;
};

TEST_F(ModuleE2eTest, DrawsIntoTheHostsWindowHoweverItIsNamed) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool host_in_variable;  // as xscreensaver names it
  };
  const Case cases[] = {
      {"--window-id in hex", {"--window-id", "HEX"}, false},
      {"-window-id in decimal", {"-window-id", "DECIMAL"}, false},
      {"XSCREENSAVER_WINDOW with --root", {"--root"}, true},
      {"XSCREENSAVER_WINDOW alone", {}, true},
  };
  for (const Case& c : cases) {
    const ::Window host = CreateWindow(*server_, 100, 100, 320, 240);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "HEX") argument = Hex(host);
      if (argument == "DECIMAL") argument = std::to_string(host);
    }
    std::unique_ptr<Process> module =
        Start(arguments, c.host_in_variable ? Hex(host) : "");
    EXPECT_TRUE(WaitForBoard(host, kPreviewFrame)) << c.name << "\n"
                                                   << module->Output();
    Terminate(*module);
    DestroyWindow(*server_, host);
  }
}

TEST_F(ModuleE2eTest, FollowsTheHostsSize) {
  const ::Window host = CreateWindow(*server_, 100, 100, 320, 240);
  std::unique_ptr<Process> module =
      Start({"--window-id", Hex(host), "--interval", "300"});
  ASSERT_TRUE(WaitForBoard(host, kPreviewFrame)) << module->Output();

  // Larger with the same shape: the same layout, scaled less.
  Resize(host, 640, 480);
  Screenshot shot;
  EXPECT_TRUE(WaitForBoard(host, kLargerPreviewFrame, &shot));
  EXPECT_LT(CountIn(shot, kPreviewFrame, kLime), kPreviewFrame.area() / 100)
      << "the board stayed where it was";

  // Another shape: a layout of that shape, not the old one stretched.
  Resize(host, 480, 240);
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = TakeScreenshot(*server_, host);
        return ShowsBoard(shot, kWidePreviewFrame) &&
               CountIn(shot, kRightOfWideFrame, kLime) == 0;
      },
      kXTimeout));
  shot.SavePng((fs::temp_directory_path() / "mozaru-module-wide.png").string());
  EXPECT_TRUE(module->Running());
  // The host's window going away ends the module.
  DestroyWindow(*server_, host);
  EXPECT_EQ(module->WaitExit(kXTimeout), 0);
}

TEST_F(ModuleE2eTest, TwoInstancesRunIndependently) {
  const ::Window left = CreateWindow(*server_, 0, 300, 320, 240);
  const ::Window right = CreateWindow(*server_, 512, 300, 320, 240);
  std::unique_ptr<Process> first =
      Start({"-window-id", Hex(left), "-interval", "200"});
  std::unique_ptr<Process> second =
      Start({"-window-id", Hex(right), "-interval", "200"});
  EXPECT_TRUE(WaitForBoard(left, kPreviewFrame)) << first->Output();
  EXPECT_TRUE(WaitForBoard(right, kPreviewFrame)) << second->Output();

  Terminate(*first);

  // The other one goes on with its puzzle.
  EXPECT_TRUE(second->Running());
  const Screenshot before = TakeScreenshot(*server_, right);
  EXPECT_TRUE(WaitUntil(
      [&] { return !SamePicture(before, TakeScreenshot(*server_, right)); },
      kXTimeout));
  EXPECT_TRUE(WaitForBoard(right, kPreviewFrame));
  EXPECT_TRUE(second->Running());
  Terminate(*second);
  DestroyWindow(*server_, left);
  DestroyWindow(*server_, right);
}

TEST_F(ModuleE2eTest, WithoutAHostItOpensAWindowOfItsOwn) {
  std::unique_ptr<Process> module = Start({});
  const std::optional<::Window> window =
      WaitForWindow(*server_, module->pid(), kXTimeout);
  ASSERT_TRUE(window) << module->Output();
  EXPECT_EQ(WindowGeometry(*server_, *window).width, 1024);
  EXPECT_EQ(WindowGeometry(*server_, *window).height, 768);
  EXPECT_TRUE(WaitForBoard(*window, kFullFrame));
  RequestClose(*server_, *window);
  EXPECT_EQ(module->WaitExit(kXTimeout), 0);
}

TEST_F(ModuleE2eTest, RootWithoutAHostDrawsOnTheRootWindow) {
  std::unique_ptr<Process> module = Start({"-root"});
  const ::Window root = DefaultRootWindow(server_->connection());
  EXPECT_TRUE(WaitForBoard(root, kFullFrame)) << module->Output();
  // Xlib, cairo and Pango draw it: no toolkit.
  EXPECT_FALSE(Maps(module->pid(), "libgdk-3.so"));
  EXPECT_FALSE(Maps(module->pid(), "libgtk-3.so"));
  Terminate(*module);
  // What it drew stays on the root until the root is repainted.
  XClearWindow(server_->connection(), root);
  XSync(server_->connection(), False);
}

TEST_F(ModuleE2eTest, OptionsOverrideDataIni) {
  struct Case {
    const char* name;
    const char* data_ini;
    std::vector<std::string> arguments;
    bool coloured;
  };
  const Case cases[] = {
      {"from Data.ini", "[ColorSelect]\nAtai=1\n", {}, true},
      {"switched off",
       "[ColorSelect]\nAtai=1\n",
       {"--no-colour-by-idiom"},
       false},
      {"switched on", "[ColorSelect]\nAtai=0\n", {"-colour-by-idiom"}, true},
  };
  for (const Case& c : cases) {
    const ::Window host = CreateWindow(*server_, 100, 100, 320, 240);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), {"--window-id", Hex(host)});
    std::unique_ptr<Process> module = Start(arguments, "", c.data_ini);
    // Coloured by idiom, the first column is red and nothing is lime. The
    // board may still be reaching the window band by band, so the shot is
    // taken once one of the two colours fills its share of the frame.
    Screenshot shot;
    EXPECT_TRUE(WaitUntil(
        [&] {
          shot = TakeScreenshot(*server_, host);
          return CountIn(shot, kPreviewFrame, kRed) >
                     kPreviewFrame.area() / 20 ||
                 CountIn(shot, kPreviewFrame, kLime) > kPreviewFrame.area() / 4;
        },
        kXTimeout))
        << c.name << "\n"
        << module->Output();
    const int red = CountIn(shot, kPreviewFrame, kRed);
    const int lime = CountIn(shot, kPreviewFrame, kLime);
    if (c.coloured) {
      EXPECT_GT(red, kPreviewFrame.area() / 20) << c.name;
      EXPECT_EQ(lime, 0) << c.name;
    } else {
      EXPECT_EQ(red, 0) << c.name;
      EXPECT_GT(lime, kPreviewFrame.area() / 4) << c.name;
    }
    Terminate(*module);
    DestroyWindow(*server_, host);
  }
}

TEST_F(ModuleE2eTest, NoWindowToDrawInIsAnError) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string host;
    std::string quoted;  // what the message names
    int exit_code;       // 2 for a command line it does not understand
  };
  const Case cases[] = {
      {"no such window", {"--window-id", "0x7ffff01"}, "", "'0x7ffff01'", 1},
      {"not a window id", {"-window-id", "12ab"}, "", "'12ab'", 2},
      {"variable not a window id", {"--root"}, "garbage", "'garbage'", 1},
      {"unknown option", {"--fps"}, "", "'--fps'", 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Process> module = Start(c.arguments, c.host);
    EXPECT_EQ(module->WaitExit(kXTimeout), c.exit_code) << c.name;
    EXPECT_NE(module->Output().find(c.quoted), std::string::npos)
        << c.name << ": " << module->Output();
  }
}

// --- The real daemon
// ----------------------------------------------------------

bool IsExecutable(const char* path) { return access(path, X_OK) == 0; }

TEST(XscreensaverDaemonTest, ActivatesOurModuleAndStopsIt) {
  if (!IsExecutable("/usr/bin/xscreensaver") ||
      !IsExecutable("/usr/bin/xscreensaver-command")) {
    GTEST_SKIP() << "xscreensaver is not installed (scripts/setup installs it)";
  }
  std::string error;
  // The daemon refuses to start modules as root.
  const std::optional<TestUser> user = UnprivilegedTestUser(&error);
  ASSERT_TRUE(user) << error;

  XServer server(1024, 768);
  const Installation installation;
  const fs::path home = installation.root() / "home";
  fs::create_directories(home);
  // Only our module, always the one chosen, never locking, no splash, no
  // fading, and no activation on its own before the test asks.
  std::ofstream(home / ".xscreensaver")
      << "mode:\t\tone\n"
         "selected:\t0\n"
         "timeout:\t1:00:00\n"
         "cycle:\t\t0:00:00\n"
         "lock:\t\tFalse\n"
         "lockTimeout:\t0:00:00\n"
         "splash:\t\tFalse\n"
         "fade:\t\tFalse\n"
         "unfade:\t\tFalse\n"
         "dpmsEnabled:\tFalse\n"
         "programs:\t\\\n"
         "\t\t"
      << installation.module() << " --root \\n\\\n\n";
  fs::permissions(home, fs::perms(0700));
  ASSERT_EQ(chown(home.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(chown((home / ".xscreensaver").c_str(), user->uid, user->gid), 0);

  // A clean environment: nothing of the test runner's session, and no
  // session bus for anyone to start.
  std::vector<std::string> environment = {
      "env",
      "-i",
      "DISPLAY=" + server.display(),
      "HOME=" + home.string(),
      "PATH=/usr/bin:/bin",
      "NO_AT_BRIDGE=1",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string(),
      // Leaks are the other tests' business: the daemon never reports how
      // its module ended.
      "ASAN_OPTIONS=" + ChildAsanOptions() + ":detect_leaks=0",
  };
  const auto as_user = [&](std::vector<std::string> command) {
    std::vector<std::string> argv;
    if (user->switch_user) argv = {"runuser", "-u", user->name, "--"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  };
  const auto command = [&](const std::string& verb) {
    Process run(as_user({"xscreensaver-command", verb}));
    return run.WaitExit(kXTimeout) == 0;
  };
  const auto our_module = [&] {
    std::vector<ProcessEntry> found;
    for (const ProcessEntry& p : LiveProcesses()) {
      if (p.exe == installation.module()) found.push_back(p);
    }
    return found;
  };
  // Ours are the processes with this test's own HOME: the same account may
  // run other daemons at the same time (another test run, another
  // project's), and those are none of this test's business.
  const auto left_behind = [&] {
    std::vector<ProcessEntry> found;
    const std::string marker = "HOME=" + home.string() + '\0';
    for (const ProcessEntry& p : LiveProcesses()) {
      if (p.environment.find(marker) != std::string::npos) found.push_back(p);
    }
    return found;
  };

  auto daemon =
      std::make_unique<Process>(as_user({"xscreensaver", "-no-splash"}));
  ASSERT_TRUE(WaitUntil([&] { return command("-time"); }, kXTimeout))
      << daemon->Output();
  // runuser stays as the daemon's parent; the daemon is its child.
  pid_t daemon_pid = daemon->pid();
  if (user->switch_user) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const ProcessEntry& p : LiveProcesses()) {
            if (p.parent == daemon->pid() && p.exe == "/usr/bin/xscreensaver") {
              daemon_pid = p.pid;
              return true;
            }
          }
          return false;
        },
        kXTimeout));
  }

  EXPECT_TRUE(command("-activate"));
  const ::Window root = DefaultRootWindow(server.connection());
  Screenshot shot;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shot = TakeScreenshot(server, root);
        return ShowsBoard(shot, kFullFrame);
      },
      kXTimeout))
      << daemon->Output();
  shot.SavePng(
      (fs::temp_directory_path() / "mozaru-xscreensaver.png").string());
  EXPECT_EQ(our_module().size(), 1u) << Describe(LiveProcesses());

  EXPECT_TRUE(command("-deactivate"));
  EXPECT_TRUE(WaitUntil([&] { return our_module().empty(); }, kXTimeout))
      << Describe(our_module());

  ASSERT_EQ(kill(daemon_pid, SIGTERM), 0);
  EXPECT_TRUE(daemon->WaitExit(kXTimeout).has_value()) << daemon->Output();
  EXPECT_TRUE(WaitUntil([&] { return left_behind().empty(); }, kXTimeout))
      << Describe(left_behind());
  // Whatever stayed was started for this test and goes with it.
  for (const ProcessEntry& p : left_behind()) kill(p.pid, SIGKILL);
}

}  // namespace
}  // namespace mozaru::e2e
