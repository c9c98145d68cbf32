#include "tests/support/gnome_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/idle_bed.h"
#include "tests/support/proc.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kTimeout = 20s;

}  // namespace

bool GnomeSession::Available() {
  return access("/usr/bin/mutter", X_OK) == 0 &&
         access("/usr/bin/dbus-run-session", X_OK) == 0;
}

GnomeSession::GnomeSession(const fs::path& root, const fs::path& bin,
                           const fs::path& input)
    : bin_(bin), input_helper_(input), home_(root / "home") {
  std::string error;
  const std::optional<TestUser> user = UnprivilegedTestUser(&error);
  if (!user) throw std::runtime_error(error);
  user_ = *user;
  // dbus-run-session leaves mutter and the bus to whoever adopts them;
  // this process does, so that it can reap them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  fs::create_directories(home_ / "run");
  if (mkfifo((home_ / "input").c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make the input pipe");
  }
  for (const fs::path& path : {home_, home_ / "run", home_ / "input"}) {
    fs::permissions(path, fs::perms(0700));
    if (chown(path.c_str(), user_.uid, user_.gid) != 0) {
      throw std::runtime_error("cannot give " + path.string() + " away");
    }
  }
}

GnomeSession::~GnomeSession() {
  if (input_ >= 0) close(input_);
  if (session_) {
    if (launcher_) kill(*launcher_, SIGTERM);
    session_->WaitExit(kTimeout);
  }
  // Whatever of the session is left (mutter, the bus, a saver) was
  // started for it and goes with it.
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
  WaitUntil([&] { return left().empty(); }, kTimeout);
  session_.reset();
  // Every child of the session's own has been reaped by now; what is left
  // are its orphans, which this process adopted.
  WaitUntil(
      [] {
        pid_t reaped = 0;
        do {
          reaped = waitpid(-1, nullptr, WNOHANG);
        } while (reaped > 0);
        return reaped < 0 && errno == ECHILD;
      },
      kTimeout);
}

std::string GnomeSession::Start(int wait_seconds, const std::string& before) {
  const std::string script =
      "mutter --headless --virtual-monitor 1280x720 --wayland --no-x11 "
      ">\"$HOME/mutter.log\" 2>&1 & "
      "until gdbus call --session --dest org.gnome.Mutter.IdleMonitor "
      "--object-path /org/gnome/Mutter/IdleMonitor/Core --method "
      "org.gnome.Mutter.IdleMonitor.GetIdletime >/dev/null 2>&1; "
      "do sleep 0.1; done; " +
      before + "'" + input_helper_.string() +
      "' <\"$HOME/input\" >\"$HOME/input.log\" 2>&1 & "
      "until [ -e \"$HOME/go\" ]; do sleep 0.1; done; '" +
      (bin_ / "mozaru-idle").string() + "' --wait " +
      std::to_string(wait_seconds);
  std::vector<std::string> argv;
  if (user_.switch_user) argv = {"runuser", "-u", user_.name, "--"};
  const std::vector<std::string> session =
      WithExactly(UserBaseEnvironment(home_, home_ / "run"),
                  {"dbus-run-session", "--", "sh", "-c", script});
  argv.insert(argv.end(), session.begin(), session.end());
  session_ = std::make_unique<Process>(argv);
  // Opening the pipe waits for the helper to open its end.
  input_ = open((home_ / "input").c_str(), O_WRONLY | O_CLOEXEC);
  if (input_ < 0) return "cannot open the input pipe";
  if (!WaitUntil([&] { return Said("ready"); }, kTimeout)) {
    return "the input helper is not ready: " +
           test::ReadFile(home_ / "input.log");
  }
  // mutter has been idle since it started; the launcher starts on fresh
  // input, which goes on until it runs, so that no wait has passed yet.
  if (!Nudge()) return "mutter took no input";
  test::WriteFile(home_ / "go", "");
  const bool started = WaitUntil(
      [&] {
        Nudge();
        launcher_ = FindProcess((bin_ / "mozaru-idle").string(),
                                "HOME=" + home_.string());
        return launcher_.has_value();
      },
      kTimeout);
  if (!started) return "the launcher did not start: " + Output();
  return "";
}

bool GnomeSession::Said(const std::string& word) const {
  return test::ReadFile(home_ / "input.log").find(word) != std::string::npos;
}

bool GnomeSession::Nudge() {
  const size_t before = Moves();
  if (write(input_, "\n", 1) != 1) return false;
  return WaitUntil([&] { return Moves() > before; }, kTimeout);
}

size_t GnomeSession::Moves() const {
  const std::string log = test::ReadFile(home_ / "input.log");
  size_t count = 0;
  for (size_t at = log.find("moved"); at != std::string::npos;
       at = log.find("moved", at + 1)) {
    ++count;
  }
  return count;
}

std::string GnomeSession::Output() const {
  return session_ ? session_->Output() : "";
}

}  // namespace mozaru::e2e
