// The idle launcher under a headless sway 1.7, whose idle notifications
// come through org_kde_kwin_idle: the saver starts after the wait, pointer
// moves put it off, the next idle period starts it again, and an idle
// inhibitor on a visible window holds it off.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/idle_bed.h"
#include "tests/support/process.h"
#include "tests/support/sway.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = 15s;

class IdleSwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder("idle_sway_e2e.");
    fs::permissions(root_, fs::perms(0755));
    bin_ = root_ / "bin";
    log_ = fs::path(sway_.home()) / "savers.log";
    PlaceProgram(bin_, MOZARU_IDLE);
    PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);
  }

  void TearDown() override {
    launcher_.reset();
    for (pid_t pid : LoggedPids(log_)) kill(pid, SIGKILL);
    fs::remove_all(root_);
  }

  void StartLauncher(int wait_seconds) {
    // No X server and no session bus: the compositor is the only source.
    launcher_ = sway_.Run(
        {(bin_ / "mozaru-idle").string(), "--wait",
         std::to_string(wait_seconds)},
        sway_.WaylandClient({{"DBUS_SESSION_BUS_ADDRESS",
                              "unix:path=" + root_.string() + "/no-bus"}}));
  }

  std::vector<pid_t> Savers() const { return ChildrenOf(launcher_->pid()); }

  void Nudge() {
    static int step = 5;
    step = -step;
    std::string output;
    ASSERT_EQ(sway_.Swaymsg({"--", "seat", "-", "cursor", "move",
                             std::to_string(step), "0"},
                            &output),
              0)
        << output;
  }

  Sway sway_;
  fs::path root_, bin_, log_;
  std::unique_ptr<Process> launcher_;
};

TEST_F(IdleSwayTest, RunsTheSaverAfterTheWaitAndAgainInTheNextIdlePeriod) {
  StartLauncher(2);
  const auto busy_until = Clock::now() + 4s;
  auto last_input = Clock::now();
  while (last_input < busy_until) {
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(Savers().empty()) << launcher_->Output();
    Nudge();
    last_input = Clock::now();
  }
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << launcher_->Output();
  EXPECT_GE(Clock::now() - last_input, 1900ms);
  const pid_t first = Savers().front();

  // The saver ends (as on a key); a move starts the next idle period.
  kill(first, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return Savers().empty(); }, kTimeout));
  Nudge();
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << launcher_->Output();
  const pid_t second = Savers().front();
  EXPECT_NE(second, first);

  launcher_->Signal(SIGTERM);
  EXPECT_EQ(launcher_->WaitExit(2s), 0) << launcher_->Output();
  EXPECT_EQ(kill(second, 0), 0) << "the saver was ended with the launcher";
  EXPECT_EQ(launcher_->Output(), "");
}

TEST_F(IdleSwayTest, AnIdleInhibitorHoldsTheSaverOff) {
  std::unique_ptr<Process> inhibitor =
      sway_.Run({PlaceProgram(bin_, MOZARU_IDLE_INHIBITOR).string()},
                sway_.WaylandClient());
  ASSERT_TRUE(WaitUntil(
      [&] {
        return inhibitor->Output().find("inhibiting") != std::string::npos;
      },
      kTimeout))
      << inhibitor->Output();
  ASSERT_TRUE(sway_.HasWindowOf(inhibitor->pid()));
  StartLauncher(1);
  // The compositor's idleness cannot be watched from outside; four times
  // the wait without a saver is the evidence.
  std::this_thread::sleep_for(4s);
  EXPECT_TRUE(Savers().empty()) << "a saver started over a film";

  inhibitor->Signal(SIGTERM);
  ASSERT_TRUE(inhibitor->WaitExit(kTimeout).has_value());
  EXPECT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << launcher_->Output();
}

}  // namespace
}  // namespace mozaru::e2e
