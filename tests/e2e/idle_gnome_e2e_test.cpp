// The idle launcher on GNOME: a headless mutter on a session bus of its own
// (tests/support/gnome_session.h). The saver starts after the wait, input
// puts it off, the next idle period starts it again, and a wait that
// GNOME's blank would beat is said once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/gnome_session.h"
#include "tests/support/idle_bed.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = 20s;

class IdleGnomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GnomeSession::Available()) {
      GTEST_SKIP() << "mutter is missing (scripts/setup installs it)";
    }
    root_ = test::MakeTempFolder("idle_gnome_e2e.");
    fs::permissions(root_, fs::perms(0755));
    bin_ = root_ / "bin";
    PlaceProgram(bin_, MOZARU_IDLE);
    session_ = std::make_unique<GnomeSession>(
        root_, bin_, PlaceProgram(bin_, MOZARU_GNOME_INPUT));
    PlaceFakeSaver(bin_, session_->home() / "savers.log", FakeSaver::kRuns);
  }

  void TearDown() override {
    session_.reset();
    if (!root_.empty()) fs::remove_all(root_);
  }

  void StartSession(int wait_seconds, const std::string& before = "") {
    const std::string error = session_->Start(wait_seconds, before);
    ASSERT_EQ(error, "");
  }

  void Nudge() { ASSERT_TRUE(session_->Nudge()); }

  std::vector<pid_t> Savers() const { return ChildrenOf(session_->launcher()); }

  fs::path root_, bin_;
  std::unique_ptr<GnomeSession> session_;
};

TEST_F(IdleGnomeTest, RunsTheSaverAfterTheWaitAndAgainInTheNextIdlePeriod) {
  // mutter takes input in its own time, which on a loaded machine can be
  // a second or more after the call that passed it on; the wait leaves room
  // for that.
  StartSession(4);
  const auto busy_until = Clock::now() + 6s;
  auto last_input = Clock::now();
  while (last_input < busy_until) {
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(Savers().empty()) << session_->Output();
    Nudge();
    last_input = Clock::now();
  }
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << session_->Output();
  EXPECT_GE(Clock::now() - last_input, 3900ms);
  const pid_t first = Savers().front();

  kill(first, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return Savers().empty(); }, kTimeout));
  Nudge();
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << session_->Output();
  EXPECT_NE(Savers().front(), first);
  EXPECT_EQ(session_->Output(), "");
}

TEST_F(IdleGnomeTest, SaysOnceWhenGnomeWouldBlankBeforeTheWait) {
  StartSession(120, "gsettings set org.gnome.desktop.session idle-delay 60; ");
  const std::string said =
      "mozaru-idle: the wait of 120 s is not shorter than GNOME's blank "
      "delay of 60 s (Settings, Power, Screen Blank), so the saver starts "
      "after 30 s of idleness instead\n";
  // The bus says what it starts for gsettings; the launcher says its line
  // once.
  ASSERT_TRUE(WaitUntil(
      [&] { return session_->Output().find(said) != std::string::npos; },
      kTimeout))
      << session_->Output();
  const std::string output = session_->Output();
  EXPECT_EQ(output.find("mozaru-idle:"), output.rfind("mozaru-idle:"))
      << output;
  EXPECT_TRUE(session_->Running());
}

}  // namespace
}  // namespace mozaru::e2e
