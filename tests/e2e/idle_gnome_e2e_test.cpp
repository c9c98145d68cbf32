// The idle launcher on GNOME: a headless mutter on a session bus of its own,
// run as an unprivileged user, serves GNOME's idle monitor; pointer input
// comes through mutter's remote-desktop interface (tests/support/
// gnome_input.cpp). The saver starts after the wait, input puts it off,
// the next idle period starts it again, and a wait that GNOME's blank would
// beat is said once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/idle_bed.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/system_user.h"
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
    if (access("/usr/bin/mutter", X_OK) != 0 ||
        access("/usr/bin/dbus-run-session", X_OK) != 0) {
      GTEST_SKIP() << "mutter is missing (scripts/setup installs it)";
    }
    std::string error;
    const std::optional<TestUser> user = UnprivilegedTestUser(&error);
    ASSERT_TRUE(user) << error;
    user_ = *user;
    // dbus-run-session leaves mutter and the bus to whoever adopts them;
    // this process does, so that it can reap them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    root_ = test::MakeTempFolder("idle_gnome_e2e.");
    fs::permissions(root_, fs::perms(0755));
    bin_ = root_ / "bin";
    home_ = root_ / "home";
    log_ = home_ / "savers.log";
    fs::create_directories(home_ / "run");
    ASSERT_EQ(mkfifo((home_ / "input").c_str(), 0600), 0);
    for (const fs::path& path : {home_, home_ / "run", home_ / "input"}) {
      fs::permissions(path, fs::perms(0700));
      ASSERT_EQ(chown(path.c_str(), user_.uid, user_.gid), 0);
    }
    PlaceLauncher(bin_, MOZARU_IDLE);
    PlaceFakeSaver(bin_, log_, FakeSaver::kRuns);
  }

  void TearDown() override {
    if (input_ >= 0) close(input_);
    if (session_) {
      if (idle_) kill(*idle_, SIGTERM);
      session_->WaitExit(kTimeout);
    }
    // Whatever of the session is left (mutter, the bus, a saver) was
    // started for this test and goes with it.
    if (!home_.empty()) {
      const std::string marker = "HOME=" + home_.string() + '\0';
      const auto left = [&] {
        std::vector<pid_t> pids;
        for (const ProcessEntry& p : LiveProcesses()) {
          if (p.environment.find(marker) != std::string::npos) {
            pids.push_back(p.pid);
          }
        }
        return pids;
      };
      for (pid_t pid : left()) kill(pid, SIGKILL);
      EXPECT_TRUE(WaitUntil([&] { return left().empty(); }, kTimeout));
    }
    session_.reset();
    // Every child of this test's own has been reaped by now; what is left
    // are the session's orphans, which this process adopted.
    WaitUntil(
        [] {
          pid_t reaped = 0;
          do {
            reaped = waitpid(-1, nullptr, WNOHANG);
          } while (reaped > 0);
          return reaped < 0 && errno == ECHILD;
        },
        kTimeout);
    if (!root_.empty()) fs::remove_all(root_);
  }

  // mutter, then the input helper, then, once the test says "go", the
  // launcher, on one session bus; `before` (a command ended by ";") runs
  // once mutter serves its idle monitor.
  void StartSession(int wait_seconds, const std::string& before = "") {
    const std::string script =
        "mutter --headless --virtual-monitor 1280x720 --wayland --no-x11 "
        ">\"$HOME/mutter.log\" 2>&1 & "
        "until gdbus call --session --dest org.gnome.Mutter.IdleMonitor "
        "--object-path /org/gnome/Mutter/IdleMonitor/Core --method "
        "org.gnome.Mutter.IdleMonitor.GetIdletime >/dev/null 2>&1; "
        "do sleep 0.1; done; " +
        before + "'" + std::string(MOZARU_GNOME_INPUT) +
        "' <\"$HOME/input\" >\"$HOME/input.log\" 2>&1 & "
        "until [ -e \"$HOME/go\" ]; do sleep 0.1; done; '" +
        (bin_ / "mozaru-idle").string() + "' --wait " +
        std::to_string(wait_seconds);
    std::vector<std::string> argv;
    if (user_.switch_user) argv = {"runuser", "-u", user_.name, "--"};
    for (const std::string& word :
         {std::string("env"), std::string("-i"), "HOME=" + home_.string(),
          "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
          std::string("PATH=/usr/bin:/bin"), std::string("LANG=C.UTF-8"),
          std::string("NO_AT_BRIDGE=1"), std::string("dbus-run-session"),
          std::string("--"), std::string("sh"), std::string("-c"), script}) {
      argv.push_back(word);
    }
    session_ = std::make_unique<Process>(argv);
    // Opening the pipe waits for the helper to open its end.
    input_ = open((home_ / "input").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(input_, 0);
    ASSERT_TRUE(WaitUntil([&] { return Said("ready"); }, kTimeout))
        << test::ReadFile(home_ / "input.log");
    // mutter has been idle since it started; the launcher starts on fresh
    // input, which goes on until it runs, so that no wait has passed yet.
    Nudge();
    test::WriteFile(home_ / "go", "");
    ASSERT_TRUE(WaitUntil(
        [&] {
          Nudge();
          idle_ = FindProcess((bin_ / "mozaru-idle").string(),
                              "HOME=" + home_.string());
          return idle_.has_value();
        },
        kTimeout))
        << session_->Output();
  }

  bool Said(const std::string& word) const {
    return test::ReadFile(home_ / "input.log").find(word) != std::string::npos;
  }

  // Moves the pointer and waits until mutter took the move.
  void Nudge() {
    const size_t before = Moves();
    ASSERT_EQ(write(input_, "\n", 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return Moves() > before; }, kTimeout))
        << test::ReadFile(home_ / "input.log");
  }

  size_t Moves() const {
    const std::string log = test::ReadFile(home_ / "input.log");
    size_t count = 0;
    for (size_t at = log.find("moved"); at != std::string::npos;
         at = log.find("moved", at + 1)) {
      ++count;
    }
    return count;
  }

  std::vector<pid_t> Savers() const { return ChildrenOf(*idle_); }

  TestUser user_;
  fs::path root_, bin_, home_, log_;
  std::unique_ptr<Process> session_;
  std::optional<pid_t> idle_;
  int input_ = -1;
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
