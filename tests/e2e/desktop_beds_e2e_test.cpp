// The saver and its launcher on real desktops: a headless gnome-shell 43,
// a headless KWin 5.27 and sway, each with two outputs, real input from
// outside and the real programs as a user runs them (mozaru-idle starting
// mozaru-saver beside it). Every case runs on each bed that can offer it,
// in a bed of its own; a bed that cannot says why it skips.
//
// Pictures of failures go to the temporary folder as mozaru-bed-*.png.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "model/layout.h"
#include "tests/support/desktop_bed.h"
#include "tests/support/files.h"
#include "tests/support/gnome_shell_bed.h"
#include "tests/support/idle_bed.h"
#include "tests/support/kwin_bed.h"
#include "tests/support/proc.h"
#include "tests/support/sway_bed.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = 20s;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kLime{0, 255, 0};

enum class Bed { kGnomeShell, kKwin, kSway };

// Skips the case on a bed that cannot offer what it needs.
#define REQUIRE_OFFER(offer, what)                         \
  if (!bed_->Offers(offer)) {                              \
    GTEST_SKIP() << bed_->Name() << " offers no " << what; \
  }

std::string BedName(const ::testing::TestParamInfo<Bed>& info) {
  switch (info.param) {
    case Bed::kGnomeShell:
      return "GnomeShell";
    case Bed::kKwin:
      return "Kwin";
    case Bed::kSway:
      return "Sway";
  }
  return "?";
}

class DesktopBedTest : public ::testing::TestWithParam<Bed> {
 protected:
  void SetUp() override {
    const auto started = Clock::now();
    switch (GetParam()) {
      case Bed::kGnomeShell:
        if (!GnomeShellBed::Available()) {
          GTEST_SKIP() << "gnome-shell or gnome-session is missing "
                          "(scripts/setup installs them)";
        }
        bed_ = std::make_unique<GnomeShellBed>(MOZARU_GNOME_INPUT,
                                               MOZARU_DISPLAY_MANAGER);
        break;
      case Bed::kKwin:
        if (!KwinBed::Available()) {
          GTEST_SKIP() << "kwin_wayland or wayland-info is missing "
                          "(scripts/setup installs them)";
        }
        bed_ = std::make_unique<KwinBed>(MOZARU_KWIN_INPUT,
                                         MOZARU_KWIN_SCREENSHOT);
        break;
      case Bed::kSway:
        if (!SwayBed::Available()) {
          GTEST_SKIP() << "sway or grim is missing (scripts/setup installs "
                          "them)";
        }
        bed_ = std::make_unique<SwayBed>();
        break;
    }
    const double seconds =
        std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("%s started in %.2f s\n", bed_->Name().c_str(), seconds);
    RecordProperty("bed_start_ms", static_cast<int>(seconds * 1000));

    bin_ = test::MakeTempFolder("mozaru-bed-e2e.");
    fs::permissions(bin_, fs::perms(0755));
    test::InstallWithData(bin_, MOZARU_SAVER, "mozaru-saver", MOZARU_SOURCE_DIR,
                          "[Timer]\nInterval=1000\n");
    saver_exe_ = fs::canonical(bin_ / "mozaru-saver");
    for (const fs::path& program :
         {fs::path(MOZARU_IDLE), fs::path(MOZARU_KEY_WINDOW),
          fs::path(MOZARU_IDLE_INHIBITOR)}) {
      PlaceProgram(bin_, program);
    }
  }

  void TearDown() override {
    // The savers first: a launcher that ends leaves its saver running.
    saver_.reset();
    window_.reset();
    if (launcher_) {
      const std::vector<pid_t> savers = ChildrenOf(launcher_->pid());
      for (pid_t pid : savers) kill(pid, SIGKILL);
      launcher_.reset();
      // Orphaned, they came to this process, which the beds make their
      // subreaper.
      for (pid_t pid : savers) waitpid(pid, nullptr, 0);
    }
    bed_.reset();
    if (!bin_.empty()) fs::remove_all(bin_);
  }

  void StartLauncher(int wait_seconds) {
    launcher_ = bed_->Run({(bin_ / "mozaru-idle").string(), "--wait",
                           std::to_string(wait_seconds)},
                          bed_->WaylandClient());
  }

  // The saver the launcher runs, or -1. Not just any child: the launcher
  // on GNOME runs gsettings for a few milliseconds as it starts, and a
  // test that took that for its saver would see it end at once.
  pid_t Saver() const {
    const std::vector<pid_t> savers = ChildrenOf(launcher_->pid(), saver_exe_);
    return savers.empty() ? -1 : savers.front();
  }

  bool SaverRuns(pid_t pid) const {
    const std::vector<pid_t> savers = ChildrenOf(launcher_->pid(), saver_exe_);
    return std::find(savers.begin(), savers.end(), pid) != savers.end();
  }

  // Whether a saver has ended: reaped here once its launcher has gone and
  // it came to this process, or by its launcher before.
  static bool Gone(pid_t pid) {
    waitpid(pid, nullptr, WNOHANG);
    for (const ProcessEntry& p : LiveProcesses()) {
      if (p.pid == pid) return false;
    }
    return true;
  }

  pid_t WaitForSaver() {
    pid_t pid = -1;
    WaitUntil(
        [&] {
          pid = Saver();
          return pid > 0;
        },
        kTimeout);
    return pid;
  }

  // The key window on a backend, focused and taking keys where the bed
  // has keys.
  std::unique_ptr<Process> StartWindow(const std::string& title, bool x11) {
    std::unique_ptr<Process> window =
        bed_->Run({(bin_ / "key_window").string(), title},
                  x11 ? bed_->XClient() : bed_->WaylandClient());
    // Without a keyboard there is no keyboard focus to wait for.
    const std::string ready =
        bed_->Offers(Offer::kKeys) ? "focus in" : "mapped";
    EXPECT_TRUE(WaitUntil(
        [&] { return window->Output().find(ready) != std::string::npos; },
        kTimeout))
        << title << ": " << window->Output();
    return window;
  }

  size_t KeysSeen(Process& window) {
    const std::string log = window.Output();
    size_t count = 0;
    for (size_t at = log.find("key "); at != std::string::npos;
         at = log.find("key ", at + 1)) {
      ++count;
    }
    return count;
  }

  // The puzzle on one output, every other output black from edge to edge;
  // with `whole`, tiles in the lower half of the frame too (no band lost).
  // The frame is the largest board's: a 3 x 3 board with a tile or two in
  // motion fills a third of it with lime, a 4 x 4 one more than half.
  bool Covered(const Screenshot& shot, bool whole = false) const {
    int puzzles = 0;
    for (const Output& output : bed_->Outputs()) {
      if (shot.Count(output.x, output.y, output.width, output.height, kBlack) ==
          output.width * output.height) {
        continue;
      }
      const Rect frame = ComputeLayout(output.width, output.height, 96).frame;
      const int lime = shot.Count(output.x + frame.left, output.y + frame.top,
                                  frame.width, frame.height, kLime);
      const int lower = shot.Count(output.x + frame.left,
                                   output.y + frame.top + frame.height / 2,
                                   frame.width, frame.height / 2, kLime);
      if (lime < frame.width * frame.height / 8) return false;
      if (whole && lower < frame.width * frame.height / 32) return false;
      ++puzzles;
    }
    return puzzles == 1;
  }

  // Whether some output shows the puzzle.
  bool PuzzleShows(const Screenshot& shot) const {
    for (const Output& output : bed_->Outputs()) {
      const Rect frame = ComputeLayout(output.width, output.height, 96).frame;
      if (shot.Count(output.x + frame.left, output.y + frame.top, frame.width,
                     frame.height, kLime) >= frame.width * frame.height / 8) {
        return true;
      }
    }
    return false;
  }

  bool WaitCovered(bool whole = false) {
    std::optional<Screenshot> shot;
    const bool covered = WaitUntil(
        [&] {
          shot = bed_->Grab();
          return shot && Covered(*shot, whole);
        },
        kTimeout);
    if (!covered && shot) Save(*shot, "not-covered");
    return covered;
  }

  void Save(const Screenshot& shot, const std::string& what) const {
    const std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string file = "mozaru-bed-" + name + "-" + what + ".png";
    for (char& c : file) {
      if (c == '/') c = '-';
    }
    shot.SavePng((fs::temp_directory_path() / file).string());
  }

  // Ends the saver as a user does: a move, then a click (a move alone ends
  // it only from the third tick). sway's seat passes no pointer events to
  // clients; a host's stop ends it there.
  // Who has the focus, for failure messages.
  std::string Focus() {
    const std::optional<pid_t> pid = bed_->FocusedPid();
    return "the focus is with " +
           (pid ? "PID " + std::to_string(*pid) : std::string("no one known"));
  }

  // Clicks until it has gone, as a user would; how many it took is said
  // when one was not enough.
  bool Dismiss(pid_t saver) {
    if (!bed_->Offers(Offer::kPointer)) {
      kill(saver, SIGTERM);
      return WaitUntil([&] { return !SaverRuns(saver); }, kTimeout);
    }
    // A click ends the saver only on the background, not over the board,
    // the count or the strips, and where the pointer stands after the test's
    // moves is the compositor's to say (KWin's starts next to the board). So
    // it goes to the bottom left corner first, where the compositor stops
    // it, and a little way in: background on every output the beds have.
    EXPECT_TRUE(bed_->Move(-100000, 100000));
    EXPECT_TRUE(bed_->Move(20, -20));
    int clicks = 0;
    int step = 2;
    const bool ended = WaitUntil(
        [&] {
          if (!SaverRuns(saver)) return true;
          step = -step;
          EXPECT_TRUE(bed_->Move(step, step));
          EXPECT_TRUE(bed_->Click());
          ++clicks;
          return WaitUntil([&] { return !SaverRuns(saver); }, 2s);
        },
        kTimeout);
    if (clicks > 1) std::printf("the saver ended after %d clicks\n", clicks);
    return ended;
  }

  std::unique_ptr<DesktopBed> bed_;
  fs::path bin_, saver_exe_;
  std::unique_ptr<Process> launcher_, saver_, window_;
};

TEST_P(DesktopBedTest,
       TheWaitStartsTheSaverInputPutsItOffAndTheNextIdlePeriodStartsAnother) {
  StartLauncher(3);
  const auto busy_until = Clock::now() + 5s;
  // Taken before each move is sent: the compositor has it at the earliest
  // then, so the wait ends no sooner than three seconds later.
  auto last_input = Clock::now();
  int step = 10;
  while (last_input < busy_until) {
    std::this_thread::sleep_for(250ms);
    ASSERT_EQ(Saver(), -1) << launcher_->Output();
    step = -step;
    last_input = Clock::now();
    ASSERT_TRUE(bed_->Move(step, step));
  }
  const pid_t first = WaitForSaver();
  ASSERT_GT(first, 0) << launcher_->Output();
  // mutter's and sway's idle timers fire on time. KWin's is a coarse Qt
  // timer, which Qt lets fire up to 5 % early (at a whole millisecond) to
  // meet other timers at a round fraction of a second: KWin's came between
  // 2.85 and 3.15 s after the last move, nearly always at a whole or half
  // second of the clock.
  EXPECT_GE(Clock::now() - last_input,
            GetParam() == Bed::kKwin ? 2849ms : 3000ms);
  EXPECT_TRUE(WaitCovered());

  if (!Dismiss(first)) {
    if (std::optional<Screenshot> shot = bed_->Grab()) Save(*shot, "clicked");
    FAIL() << "clicks did not end the saver; " << launcher_->Output();
  }
  ASSERT_TRUE(bed_->Move(step, step));
  const pid_t second = WaitForSaver();
  ASSERT_GT(second, 0) << launcher_->Output();
  EXPECT_NE(second, first);

  // A launcher that is stopped leaves its saver on the screen.
  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->WaitExit(kTimeout), 0) << launcher_->Output();
  EXPECT_TRUE(WaitUntil([&] { return waitpid(second, nullptr, WNOHANG) == 0; },
                        kTimeout))
      << "the saver was ended with the launcher";
  kill(second, SIGTERM);
  waitpid(second, nullptr, 0);
  EXPECT_EQ(launcher_->Output(), "");
}

TEST_P(DesktopBedTest, AnIdleInhibitorHoldsTheSaverOff) {
  // A film player's inhibitor: GNOME's session manager takes it through
  // gnome-session-inhibit, the others a Wayland client's.
  std::unique_ptr<Process> inhibitor =
      GetParam() == Bed::kGnomeShell
          ? bed_->Run({"/usr/bin/gnome-session-inhibit", "--inhibit", "idle",
                       "--inhibit-only"},
                      bed_->WaylandClient())
          : bed_->Run({(bin_ / "idle_inhibitor").string()},
                      bed_->WaylandClient());
  if (GetParam() != Bed::kGnomeShell) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          return inhibitor->Output().find("inhibiting") != std::string::npos;
        },
        kTimeout))
        << inhibitor->Output();
  } else {
    std::string reply;
    ASSERT_TRUE(WaitUntil(
        [&] {
          static_cast<GnomeShellBed&>(*bed_).Gdbus(
              {"call", "--session", "--dest", "org.gnome.SessionManager",
               "--object-path", "/org/gnome/SessionManager", "--method",
               "org.freedesktop.DBus.Properties.Get",
               "org.gnome.SessionManager", "InhibitedActions"},
              &reply);
          return reply.find("<uint32 8>") != std::string::npos;
        },
        kTimeout))
        << reply;
  }
  StartLauncher(1);
  // Idleness cannot be watched from outside; four times the wait without
  // a saver is the evidence.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(Saver(), -1) << "a saver started over a film";
  inhibitor->Signal(SIGTERM);
  ASSERT_TRUE(inhibitor->WaitExit(kTimeout).has_value());
  EXPECT_GT(WaitForSaver(), 0) << launcher_->Output();
}

TEST_P(DesktopBedTest, NoKeyReachesAWindowBeneath) {
  REQUIRE_OFFER(Offer::kKeys, "keyboard");
  for (const bool x11 : {false, true}) {
    SCOPED_TRACE(x11 ? "an Xwayland window" : "a Wayland window");
    std::unique_ptr<Process> window =
        StartWindow(x11 ? "beneath-x11" : "beneath-wayland", x11);
    ASSERT_TRUE(bed_->Keys({keys::kA}));
    ASSERT_TRUE(WaitUntil([&] { return KeysSeen(*window) == 1; }, kTimeout))
        << "the window takes no keys: " << window->Output();

    StartLauncher(1);
    const pid_t saver = WaitForSaver();
    ASSERT_GT(saver, 0) << launcher_->Output();
    ASSERT_TRUE(WaitCovered());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(bed_->Keys({keys::kA}));
    // The keys do not end it, and none of them reaches the window.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(SaverRuns(saver))
        << "the saver ended; the launcher and the saver said: "
        << launcher_->Output() << "; the window: " << window->Output();
    EXPECT_EQ(KeysSeen(*window), 1u) << window->Output();

    // Once the saver has gone the window has the keys again.
    launcher_->Signal(SIGTERM);
    ASSERT_TRUE(launcher_->WaitExit(kTimeout).has_value());
    kill(saver, SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return Gone(saver); }, kTimeout));
    launcher_.reset();
    ASSERT_TRUE(WaitUntil(
        [&] {
          EXPECT_TRUE(bed_->Keys({keys::kA}));
          return KeysSeen(*window) > 1;
        },
        kTimeout))
        << window->Output();
    window.reset();
  }
}

TEST_P(DesktopBedTest, AltTabEndsTheSaver) {
  REQUIRE_OFFER(Offer::kAltTab, "window switcher");
  window_ = StartWindow("beneath", false);
  StartLauncher(2);
  const pid_t saver = WaitForSaver();
  ASSERT_GT(saver, 0) << launcher_->Output();
  ASSERT_TRUE(WaitCovered());
  if (bed_->Offers(Offer::kFocusProbe)) {
    ASSERT_TRUE(
        WaitUntil([&] { return bed_->FocusedPid() == saver; }, kTimeout))
        << Focus();
  }
  ASSERT_TRUE(bed_->Keys({keys::kLeftAlt, keys::kTab}));
  EXPECT_TRUE(WaitUntil([&] { return !SaverRuns(saver); }, 3s))
      << "the saver runs on behind the window beneath, which says:\n"
      << window_->Output();
}

TEST_P(DesktopBedTest, SuperEndsTheSaver) {
  REQUIRE_OFFER(Offer::kOverview, "overview");
  StartLauncher(2);
  const pid_t saver = WaitForSaver();
  ASSERT_GT(saver, 0) << launcher_->Output();
  ASSERT_TRUE(WaitCovered());
  ASSERT_TRUE(WaitUntil([&] { return bed_->FocusedPid() == saver; }, kTimeout))
      << Focus();
  ASSERT_TRUE(bed_->Keys({keys::kLeftMeta}));
  ASSERT_TRUE(
      WaitUntil([&] { return bed_->OverviewShown() == true; }, kTimeout));
  EXPECT_TRUE(WaitUntil([&] { return !SaverRuns(saver); }, 3s))
      << "the saver runs on behind the overview";
}

TEST_P(DesktopBedTest, ANewlyMappedWindowEndsTheSaverOrStaysBeneathIt) {
  StartLauncher(2);
  const pid_t saver = WaitForSaver();
  ASSERT_GT(saver, 0) << launcher_->Output();
  ASSERT_TRUE(WaitCovered());
  window_ =
      bed_->Run({(bin_ / "key_window").string(), "new"}, bed_->WaylandClient());
  ASSERT_TRUE(WaitUntil(
      [&] { return window_->Output().find("mapped") != std::string::npos; },
      kTimeout))
      << window_->Output();
  if (bed_->Offers(Offer::kNewWindowAbove)) {
    EXPECT_TRUE(WaitUntil([&] { return !SaverRuns(saver); }, 3s))
        << "the saver runs on beneath the new window, which says:\n"
        << window_->Output();
  } else {
    // The desktop keeps the saver above: it runs on and covers all.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(SaverRuns(saver));
    EXPECT_TRUE(WaitCovered());
  }
}

TEST_P(DesktopBedTest, TheLockEndsTheSaver) {
  REQUIRE_OFFER(Offer::kLock, "lock screen");
  StartLauncher(2);
  const pid_t saver = WaitForSaver();
  ASSERT_GT(saver, 0) << launcher_->Output();
  ASSERT_TRUE(WaitCovered());
  ASSERT_TRUE(bed_->Lock());
  EXPECT_TRUE(WaitUntil([&] { return !SaverRuns(saver); }, 3s))
      << "the saver runs on behind the lock screen";
}

TEST_P(DesktopBedTest, NoSaverStartsWhileTheSessionIsLocked) {
  REQUIRE_OFFER(Offer::kLock, "lock screen");
  ASSERT_TRUE(bed_->Lock());
  StartLauncher(1);
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(Saver(), -1) << "a saver started behind the lock screen; "
                         << launcher_->Output();
  if (bed_->Offers(Offer::kUnlock)) {
    // As a user who typed the password, then left.
    ASSERT_TRUE(bed_->Unlock());
    ASSERT_TRUE(bed_->Move(10, 10));
    EXPECT_GT(WaitForSaver(), 0) << "no saver after the unlock";
  }
}

TEST_P(DesktopBedTest, TheSaverIsSeenAndFocusedWhenTheWaitEndsInTheOverview) {
  REQUIRE_OFFER(Offer::kOverview, "overview");
  ASSERT_TRUE(bed_->ShowOverview(true));
  ASSERT_TRUE(
      WaitUntil([&] { return bed_->OverviewShown() == true; }, kTimeout));
  StartLauncher(1);
  const pid_t saver = WaitForSaver();
  ASSERT_GT(saver, 0) << launcher_->Output();
  const auto started = Clock::now();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return bed_->FocusedPid() == saver && bed_->OverviewShown() == false;
      },
      kTimeout));
  EXPECT_LE(Clock::now() - started, 2s);
  EXPECT_TRUE(WaitCovered());
}

TEST_P(DesktopBedTest, ThePictureIsWholeAfterLockAndUnlock) {
  REQUIRE_OFFER(Offer::kUnlock, "lock screen that can be unlocked");
  // The saver alone, as a host starts it: the lock comes before it has
  // had the focus, hides it, and goes again.
  saver_ = bed_->Run({(bin_ / "mozaru-saver").string(), "/s"},
                     bed_->WaylandClient());
  std::this_thread::sleep_for(250ms);
  ASSERT_TRUE(bed_->Lock());
  ASSERT_TRUE(bed_->Unlock());
  // Either it ended with the lock, or it shows its whole picture again.
  std::optional<Screenshot> shot;
  const bool whole = WaitUntil(
      [&] {
        if (!saver_->Running()) return true;
        shot = bed_->Grab();
        return shot && Covered(*shot, true);
      },
      kTimeout);
  if (shot) Save(*shot, "after-unlock");
  EXPECT_TRUE(whole) << "a part of the picture is lost";
}

TEST_P(DesktopBedTest, EveryOutputIsCoveredFromThePuzzlesFirstFrame) {
  saver_ = bed_->Run({(bin_ / "mozaru-saver").string(), "/s"},
                     bed_->WaylandClient());
  // Every picture taken from the start: none shows the puzzle with the
  // desktop still on another output.
  int shown = 0;
  int pictures = 0;
  const auto deadline = Clock::now() + kTimeout;
  while (shown < 3 && Clock::now() < deadline && saver_->Running()) {
    std::optional<Screenshot> shot = bed_->Grab();
    ASSERT_TRUE(shot) << "no picture";
    ++pictures;
    if (!PuzzleShows(*shot)) continue;
    ++shown;
    if (!Covered(*shot)) {
      Save(*shot, "uncovered");
      ADD_FAILURE() << "the puzzle shows, another output does not show "
                       "black (picture "
                    << pictures << ")";
      break;
    }
  }
  EXPECT_EQ(shown, 3) << saver_->Output();
}

INSTANTIATE_TEST_SUITE_P(Beds, DesktopBedTest,
                         ::testing::Values(Bed::kGnomeShell, Bed::kKwin,
                                           Bed::kSway),
                         BedName);

}  // namespace
}  // namespace mozaru::e2e
