// The idle launcher on a private Xvfb: the X server's idle time starts the
// saver after the wait, input puts it off, a client that suspends the screen
// saver and a running screen-saver daemon hold it off, a saver that cannot
// run is reported once and tried again, and Data.ini's [Idle] is followed
// while the launcher runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "base/version.h"
#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/idle_bed.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/system_user.h"
#include "tests/support/wait.h"
#include "tests/support/x_input.h"
#include "tests/support/x_server.h"
#include "tests/support/x_windows.h"

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class IdleX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder("idle_x11_e2e.");
    fs::permissions(root_, fs::perms(0755));
    bin_ = root_ / "bin";
    log_ = root_ / "savers.log";
    PlaceProgram(bin_, MOZARU_IDLE);
    server_ = std::make_unique<XServer>(1024, 768);
  }

  void TearDown() override {
    launcher_.reset();
    // The savers outlive their launcher by design; they were started for
    // this test and go with it.
    for (pid_t pid : LoggedPids(log_)) kill(pid, SIGKILL);
    for (pid_t pid : extra_) kill(pid, SIGKILL);
    server_.reset();
    fs::remove_all(root_);
  }

  // The session as an X11 desktop without GNOME gives it: a display, no
  // compositor, no session bus.
  std::map<std::string, std::string> Environment() const {
    return {{"DISPLAY", server_->display()},
            {"WAYLAND_DISPLAY", ""},
            {"HOME", root_.string()},
            {"DBUS_SESSION_BUS_ADDRESS",
             "unix:path=" + (root_ / "no-bus").string()},
            {"NO_AT_BRIDGE", "1"},
            {"ASAN_OPTIONS", ChildAsanOptions()}};
  }

  void StartLauncher(int wait_seconds,
                     std::map<std::string, std::string> more = {}) {
    std::map<std::string, std::string> env = Environment();
    env.merge(more);
    launcher_ = std::make_unique<Process>(
        std::vector<std::string>{(bin_ / "mozaru-idle").string(), "--wait",
                                 std::to_string(wait_seconds)},
        env);
  }

  std::vector<pid_t> Savers() const { return ChildrenOf(launcher_->pid()); }

  uint64_t IdleMs() {
    XScreenSaverInfo info = {};
    XScreenSaverQueryInfo(server_->connection(),
                          DefaultRootWindow(server_->connection()), &info);
    return info.idle;
  }

  // Waits, watching the X server's idle time, until the session has been
  // idle for `ms`; what starts meanwhile is seen by the caller.
  bool IdleFor(uint64_t ms) {
    return WaitUntil([&] { return IdleMs() >= ms; }, kXTimeout);
  }

  void Nudge() {
    static int x = 0;
    x = (x + 37) % 500;
    MoveMouse(*server_, 100 + x, 100);
  }

  fs::path root_, bin_, log_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<Process> launcher_;
  std::vector<pid_t> extra_;
};

TEST_F(IdleX11Test,
       RunsTheSaverAfterTheWaitAgainAfterItEndsAndLeavesItAtTheEnd) {
  test::InstallWithData(bin_, MOZARU_SAVER, "もざるセーバー.scr",
                        MOZARU_SOURCE_DIR, "");
  StartLauncher(2);
  // Input more often than the wait puts the saver off.
  const auto busy_until = Clock::now() + 4s;
  auto last_input = Clock::now();
  while (last_input < busy_until) {
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(Savers().empty()) << launcher_->Output();
    Nudge();
    last_input = Clock::now();
  }
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kXTimeout))
      << launcher_->Output();
  EXPECT_GE(Clock::now() - last_input, 1900ms);
  const pid_t first = Savers().front();
  EXPECT_TRUE(WaitForWindow(*server_, first, kXTimeout)) << launcher_->Output();
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(first) + "/exe"),
            bin_ / "もざるセーバー.scr");

  // A pointer move ends the saver; the next idle period starts it again.
  ASSERT_TRUE(WaitUntil(
      [&] {
        Nudge();
        return Savers().empty();
      },
      kXTimeout));
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kXTimeout))
      << launcher_->Output();
  const pid_t second = Savers().front();
  EXPECT_NE(second, first);
  EXPECT_TRUE(WaitForWindow(*server_, second, kXTimeout));

  // SIGTERM ends the launcher at once and leaves the saver on the screen.
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->WaitExit(2s), 0) << launcher_->Output();
  EXPECT_EQ(kill(second, 0), 0) << "the saver was ended with the launcher";
  extra_.push_back(second);
  EXPECT_EQ(launcher_->Output(), "");
}

TEST_F(IdleX11Test, AMissingOrFailingSaverIsSaidOnceAndTriedAgain) {
  StartLauncher(1);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return launcher_->Output().find("cannot start the saver") !=
               std::string::npos;
      },
      kXTimeout));
  EXPECT_NE(
      launcher_->Output().find("no もざるセーバー.scr or mozaru-saver in " +
                               bin_.string() + "/"),
      std::string::npos)
      << launcher_->Output();

  PlaceFakeSaver(bin_, log_, FakeSaver::kFails);
  for (size_t runs = 1; runs <= 2; ++runs) {
    Nudge();
    ASSERT_TRUE(
        WaitUntil([&] { return LoggedPids(log_).size() == runs; }, kXTimeout))
        << launcher_->Output();
  }
  // Each failure was tried again; each kind was said once.
  ASSERT_TRUE(
      WaitUntil([&] { return Count(launcher_->Output(), "exit code 1") == 1; },
                kXTimeout))
      << launcher_->Output();
  EXPECT_EQ(Count(launcher_->Output(), "cannot start the saver"), 1u)
      << launcher_->Output();

  PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);
  Nudge();
  EXPECT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kXTimeout))
      << launcher_->Output();
  EXPECT_TRUE(launcher_->Running());
}

TEST_F(IdleX11Test, ASuspendedScreenSaverHoldsTheSaverOff) {
  PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);
  // A film player's connection suspends the screen saver, as players do.
  Display* film = XOpenDisplay(server_->display().c_str());
  ASSERT_NE(film, nullptr);
  XScreenSaverSuspend(film, True);
  XSync(film, False);
  StartLauncher(1);
  Nudge();
  // What the launcher makes of the suspension cannot be watched from
  // outside; four times the wait of idleness without a saver is the
  // evidence.
  ASSERT_TRUE(IdleFor(4000));
  EXPECT_TRUE(Savers().empty()) << "a saver started over a film";

  // The film stops, and its player lets the screen saver go: the saver
  // starts after the wait.
  XScreenSaverSuspend(film, False);
  XSync(film, False);
  EXPECT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kXTimeout))
      << launcher_->Output();
  EXPECT_EQ(launcher_->Output(), "");
  XCloseDisplay(film);
}

TEST_F(IdleX11Test, StaysQuietWhileXscreensaverRuns) {
  if (access("/usr/bin/xscreensaver", X_OK) != 0) {
    GTEST_SKIP() << "xscreensaver is not installed (scripts/setup installs it)";
  }
  std::string error;
  const std::optional<TestUser> user = UnprivilegedTestUser(&error);
  ASSERT_TRUE(user) << error;
  const fs::path home = root_ / "home";
  fs::create_directories(home);
  // The daemon never activates by itself while the test runs.
  std::ofstream(home / ".xscreensaver") << "timeout:\t1:00:00\n"
                                           "lock:\t\tFalse\n"
                                           "splash:\t\tFalse\n"
                                           "dpmsEnabled:\tFalse\n";
  fs::permissions(home, fs::perms(0700));
  ASSERT_EQ(chown(home.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(chown((home / ".xscreensaver").c_str(), user->uid, user->gid), 0);
  std::vector<std::string> argv;
  if (user->switch_user) argv = {"runuser", "-u", user->name, "--"};
  for (const std::string& word :
       {std::string("env"), std::string("-i"), "DISPLAY=" + server_->display(),
        "HOME=" + home.string(), std::string("PATH=/usr/bin:/bin"),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string(),
        std::string("xscreensaver"), std::string("-no-splash")}) {
    argv.push_back(word);
  }
  auto daemon = std::make_unique<Process>(argv);
  const std::string marker = "HOME=" + home.string();
  std::optional<pid_t> daemon_pid;
  // The daemon answers its command once it has marked its window.
  ASSERT_TRUE(WaitUntil(
      [&] {
        daemon_pid = FindProcess("/usr/bin/xscreensaver", marker);
        std::vector<std::string> ask = argv;
        ask.back() = "-time";
        ask[ask.size() - 2] = "xscreensaver-command";
        Process command(ask);
        return command.WaitExit(kXTimeout) == 0 && daemon_pid;
      },
      kXTimeout))
      << daemon->Output();

  PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);
  StartLauncher(1);
  Nudge();
  ASSERT_TRUE(IdleFor(4000));
  EXPECT_TRUE(Savers().empty()) << "a saver started beside xscreensaver";

  // Without the daemon the next idle period starts the saver.
  ASSERT_EQ(kill(*daemon_pid, SIGTERM), 0);
  EXPECT_TRUE(daemon->WaitExit(kXTimeout).has_value()) << daemon->Output();
  Nudge();
  EXPECT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kXTimeout))
      << launcher_->Output();
}

TEST_F(IdleX11Test, StaysQuietWhileTheMateScreenSaverRuns) {
  if (access("/usr/bin/mate-screensaver", X_OK) != 0 ||
      access("/usr/bin/dbus-run-session", X_OK) != 0) {
    GTEST_SKIP() << "mate-screensaver is missing (scripts/setup installs it)";
  }
  std::string error;
  const std::optional<TestUser> user = UnprivilegedTestUser(&error);
  ASSERT_TRUE(user) << error;
  const fs::path home = root_ / "home";
  fs::create_directories(home);
  fs::permissions(home, fs::perms(0700));
  ASSERT_EQ(chown(home.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(chown(root_.c_str(), user->uid, user->gid), 0);
  PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);

  // One session bus for the daemon and the launcher; the launcher starts
  // once the daemon owns its name. The daemon never activates by itself.
  const std::string script =
      "gsettings set org.mate.screensaver idle-activation-enabled false && "
      "gsettings set org.mate.screensaver lock-enabled false && "
      "{ mate-screensaver --no-daemon & } && "
      "until mate-screensaver-command --query >/dev/null 2>&1; "
      "do sleep 0.1; done && '" +
      (bin_ / "mozaru-idle").string() + "' --wait 1";
  std::vector<std::string> argv;
  if (user->switch_user) argv = {"runuser", "-u", user->name, "--"};
  for (const std::string& word :
       {std::string("env"), std::string("-i"), "DISPLAY=" + server_->display(),
        "HOME=" + home.string(), std::string("PATH=/usr/bin:/bin"),
        std::string("LC_ALL=C.UTF-8"), std::string("NO_AT_BRIDGE=1"),
        std::string("dbus-run-session"), std::string("--"), std::string("sh"),
        std::string("-c"), script}) {
    argv.push_back(word);
  }
  launcher_ = std::make_unique<Process>(argv);
  const std::string marker = "HOME=" + home.string();
  std::optional<pid_t> idle;
  ASSERT_TRUE(WaitUntil(
      [&] {
        idle = FindProcess((bin_ / "mozaru-idle").string(), marker);
        return idle.has_value();
      },
      kXTimeout))
      << launcher_->Output();
  const std::optional<pid_t> daemon =
      FindProcess("/usr/bin/mate-screensaver", marker);
  ASSERT_TRUE(daemon);
  Nudge();
  ASSERT_TRUE(IdleFor(4000));
  EXPECT_TRUE(ChildrenOf(*idle).empty())
      << "a saver started beside the MATE screen saver";

  ASSERT_EQ(kill(*daemon, SIGTERM), 0);
  ASSERT_TRUE(WaitUntil(
      [&] { return !FindProcess("/usr/bin/mate-screensaver", marker); },
      kXTimeout));
  Nudge();
  EXPECT_TRUE(WaitUntil([&] { return !ChildrenOf(*idle).empty(); }, kXTimeout))
      << launcher_->Output();
  kill(*idle, SIGTERM);
  EXPECT_TRUE(launcher_->WaitExit(kXTimeout).has_value());
}

TEST(IdleCommandLineE2eTest, AnswersHelpVersionAndBadInput) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string says;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: mozaru-idle [--wait SECONDS]"},
      {{"--version"}, 0, std::string("mozaru-idle ") + kVersion + "\n"},
      {{"--wait", "soon"}, 2, "usage: mozaru-idle"},
      {{"--wait"}, 2, "usage: mozaru-idle"},
      {{"--lock"}, 2, "unknown option \"--lock\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {MOZARU_IDLE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    Process run(argv);
    EXPECT_EQ(run.WaitExit(kXTimeout), c.exit_code) << c.arguments.front();
    EXPECT_NE(run.Output().find(c.says), std::string::npos) << run.Output();
  }
}

TEST_F(IdleX11Test, LogindsLockEndsTheSaverAndHoldsTheNextOneOff) {
  PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);
  // A bus of the test's own stands in for the system bus, with a fake
  // logind on it that reads its commands from a pipe.
  const fs::path socket = root_ / "system_bus";
  const std::string address = "unix:path=" + socket.string();
  Process bus({"dbus-daemon", "--session", "--nofork", "--address=" + address},
              {});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, kXTimeout));
  const fs::path commands = root_ / "logind";
  ASSERT_EQ(mkfifo(commands.c_str(), 0600), 0);
  const int pipe = open(commands.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  Process logind({"sh", "-c",
                  "exec '" + std::string(MOZARU_FAKE_LOCK) + "' logind <'" +
                      commands.string() + "'"},
                 {{"DBUS_SYSTEM_BUS_ADDRESS", address}});
  ASSERT_TRUE(WaitUntil(
      [&] { return logind.Output().find("ready") != std::string::npos; },
      kXTimeout))
      << logind.Output();
  const auto tell = [&](const std::string& command) {
    const std::string line = command + "\n";
    ASSERT_EQ(write(pipe, line.data(), line.size()),
              static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(WaitUntil(
        [&] {
          return logind.Output().find("done " + command) != std::string::npos;
        },
        kXTimeout));
  };

  StartLauncher(
      2, {{"DBUS_SYSTEM_BUS_ADDRESS", address}, {"XDG_SESSION_ID", "c1"}});
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kXTimeout))
      << launcher_->Output();
  const auto locked = Clock::now();
  tell("lock");
  ASSERT_TRUE(WaitUntil([&] { return Savers().empty(); }, kXTimeout));
  EXPECT_LT(Clock::now() - locked, 1s);

  // Behind the lock (LockedHint) the next idle period starts nothing.
  Nudge();
  ASSERT_TRUE(IdleFor(6000));
  EXPECT_TRUE(Savers().empty());
  tell("unlock");
  Nudge();
  EXPECT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kXTimeout))
      << launcher_->Output();
  EXPECT_EQ(launcher_->Output(), "");
  close(pipe);
}

TEST_F(IdleX11Test, FollowsIdleStartAndWaitOfDataIniWithoutARestart) {
  PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);
  // Written as the settings dialog writes it: a new file renamed over.
  const fs::path data = bin_ / "MozaruData";
  fs::create_directories(data);
  const auto write_ini = [&](const std::string& text) {
    test::WriteFile(data / "Data.ini.new", text);
    fs::rename(data / "Data.ini.new", data / "Data.ini");
  };
  write_ini("[Idle]\nWait=60\nStart=0\n");
  launcher_ = std::make_unique<Process>(
      std::vector<std::string>{(bin_ / "mozaru-idle").string()}, Environment());

  // Off: longer than the wait to come starts nothing.
  ASSERT_TRUE(IdleFor(12000));
  EXPECT_TRUE(Savers().empty()) << launcher_->Output();

  // On again, with a shorter wait: the next idle period starts the saver
  // after the new wait.
  Nudge();
  const auto input = Clock::now();
  write_ini("[Idle]\nWait=10\nStart=1\n");
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, 20s))
      << launcher_->Output();
  EXPECT_GE(Clock::now() - input, 9500ms);
  EXPECT_EQ(launcher_->Output(), "");
}

}  // namespace
}  // namespace mozaru::e2e
