// The idle launcher on GNOME: a headless mutter on a session bus of its own
// (tests/support/gnome_session.h). The saver starts after the wait, input
// puts it off, the next idle period starts it again, and a wait that
// GNOME's blank would beat is said once. The headless mutter has no lock
// screen and no overview: a fake of the shell's (tests/support/fake_lock.cpp)
// serves them on the session's bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
    for (int fd : pipes_) close(fd);
    if (!root_.empty()) fs::remove_all(root_);
  }

  // A pipe in the session's home that a program of the session reads from,
  // held open by the test for writing.
  int Pipe(const std::string& name) {
    const fs::path path = session_->home() / name;
    struct stat home = {};
    EXPECT_EQ(stat(session_->home().c_str(), &home), 0);
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(chown(path.c_str(), home.st_uid, home.st_gid), 0);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    pipes_.push_back(fd);
    return fd;
  }

  // The fake shell, started on the session's bus before the launcher, with
  // its lock or its overview active from the start.
  std::string FakeShell(const std::string& active) {
    lock_ = Pipe("lock");
    return "'" + PlaceProgram(bin_, MOZARU_FAKE_LOCK).string() + "' gnome " +
           active +
           " <\"$HOME/lock\" >\"$HOME/lock.log\" 2>&1 & "
           "until grep -q ready \"$HOME/lock.log\" 2>/dev/null; "
           "do sleep 0.1; done; ";
  }

  std::string ShellLog() const {
    return test::ReadFile(session_->home() / "lock.log");
  }

  // Has the fake shell lock, unlock or open the overview, and waits until
  // it did.
  void Tell(const std::string& command) {
    const std::string done = "done " + command + "\n";
    const size_t before = Count(ShellLog(), done);
    const std::string line = command + "\n";
    ASSERT_EQ(write(lock_, line.data(), line.size()),
              static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(
        WaitUntil([&] { return Count(ShellLog(), done) > before; }, kTimeout))
        << ShellLog();
  }

  static size_t Count(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos;
         at = text.find(word, at + 1)) {
      ++count;
    }
    return count;
  }

  // How long the running saver takes to end after `command`.
  Clock::duration SaverEndsAfter(const std::string& command) {
    const auto told = Clock::now();
    Tell(command);
    EXPECT_TRUE(WaitUntil([&] { return Savers().empty(); }, kTimeout))
        << session_->Output();
    return Clock::now() - told;
  }

  void StartSession(int wait_seconds, const std::string& before = "") {
    const std::string error = session_->Start(wait_seconds, before);
    ASSERT_EQ(error, "");
  }

  void Nudge() { ASSERT_TRUE(session_->Nudge()); }

  // The fake savers the launcher runs: those of its children that logged
  // themselves. It also runs gsettings for a moment, as it starts and at
  // each change of the settings, which is no saver.
  std::vector<pid_t> Savers() const {
    const std::vector<pid_t> logged =
        LoggedPids(session_->home() / "savers.log");
    std::vector<pid_t> savers;
    for (pid_t pid : ChildrenOf(session_->launcher())) {
      if (std::find(logged.begin(), logged.end(), pid) != logged.end()) {
        savers.push_back(pid);
      }
    }
    return savers;
  }

  fs::path root_, bin_;
  std::unique_ptr<GnomeSession> session_;
  std::vector<int> pipes_;
  int lock_ = -1;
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

TEST_F(IdleGnomeTest, FollowsGnomesBlankDelayWhileItRuns) {
  const int pipe = Pipe("delay");
  StartSession(120,
               "gsettings set org.gnome.desktop.session idle-delay 600; "
               "(read x <\"$HOME/delay\"; "
               "gsettings set org.gnome.desktop.session idle-delay 60) & ");
  const std::string said =
      "mozaru-idle: the wait of 120 s is not shorter than GNOME's blank "
      "delay of 60 s";
  EXPECT_EQ(session_->Output().find("mozaru-idle:"), std::string::npos)
      << session_->Output();
  ASSERT_EQ(write(pipe, "\n", 1), 1);
  EXPECT_TRUE(WaitUntil(
      [&] { return session_->Output().find(said) != std::string::npos; },
      kTimeout))
      << session_->Output();
}

TEST_F(IdleGnomeTest, AGsettingsThatNeverEndsOrNeverAnswersHoldsNothingUp) {
  // Each stands first on the launcher's PATH; the saver still starts after
  // the wait, and the launcher stays small.
  for (const char* gsettings : {"exec yes uint32", "exec sleep 1000"}) {
    SCOPED_TRACE(gsettings);
    TearDown();
    SetUp();
    StartSession(2, std::string("mkdir \"$HOME/fake\"; printf '#!/bin/sh\\n") +
                        gsettings +
                        "\\n' >\"$HOME/fake/gsettings\"; "
                        "chmod +x \"$HOME/fake/gsettings\"; "
                        "PATH=\"$HOME/fake:$PATH\"; ");
    // The saver's own log, since the fake gsettings is a child too.
    ASSERT_TRUE(WaitUntil(
        [&] { return !LoggedPids(session_->home() / "savers.log").empty(); },
        kTimeout))
        << session_->Output();
    std::ifstream status("/proc/" + std::to_string(session_->launcher()) +
                         "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) {
        EXPECT_LT(std::stol(line.substr(6)), 64 * 1024) << line;
      }
    }
  }
}

TEST_F(IdleGnomeTest,
       StartsNoSaverBehindTheLockAndEndsItsSaverWhenTheLockComes) {
  StartSession(2, FakeShell("locked"));
  // Three waits of idleness behind the lock start nothing.
  const auto idle_until = Clock::now() + 6s;
  while (Clock::now() < idle_until) {
    ASSERT_TRUE(Savers().empty()) << session_->Output();
    std::this_thread::sleep_for(100ms);
  }
  Tell("unlock");
  Nudge();
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << session_->Output();

  EXPECT_LT(SaverEndsAfter("lock"), 1s);
  EXPECT_EQ(session_->Output(), "");
}

TEST_F(IdleGnomeTest, ClosesTheOverviewBeforeTheSaverAndEndsTheSaverUnderIt) {
  // Open from the start, as GNOME's overview is after the login.
  StartSession(2, FakeShell("overview"));
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << session_->Output();
  EXPECT_EQ(Count(ShellLog(), "overview closed"), 1u) << ShellLog();

  EXPECT_LT(SaverEndsAfter("overview"), 1s);
  EXPECT_EQ(session_->Output(), "");
}

TEST_F(IdleGnomeTest, WatchesAgainWhenTheIdleMonitorGetsANewOwner) {
  // The session script's mutter ($!) is replaced by a new one when the
  // test says so, on the same bus, as a restarted shell is.
  Pipe("restart");
  StartSession(
      3,
      "m=$!; (read x <\"$HOME/restart\"; kill $m; "
      "while kill -0 $m 2>/dev/null; do sleep 0.1; done; "
      "exec mutter --headless --virtual-monitor 1280x720 --wayland --no-x11 "
      ">\"$HOME/mutter2.log\" 2>&1) & ");
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, kTimeout))
      << session_->Output();
  const pid_t first = Savers().front();
  kill(first, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return Savers().empty(); }, kTimeout));

  ASSERT_EQ(write(pipes_.back(), "\n", 1), 1);
  // The new mutter has been idle since it started; only a watch asked of
  // it fires.
  ASSERT_TRUE(WaitUntil([&] { return !Savers().empty(); }, 30s))
      << session_->Output() << test::ReadFile(session_->home() / "mutter2.log");
  EXPECT_TRUE(fs::exists(session_->home() / "mutter2.log"));
  EXPECT_EQ(session_->Output().find("mozaru-idle:"), std::string::npos)
      << session_->Output();
}

}  // namespace
}  // namespace mozaru::e2e
