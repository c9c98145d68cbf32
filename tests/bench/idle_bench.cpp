// The idle launcher's weight: its peak resident set over two idle periods
// that start a saver (--wait 2), and what it does while nothing happens
// (--wait 300, ten seconds without input; and again with Data.ini's [Idle]
// Start=0): CPU time, wake-ups (voluntary context switches of all its
// threads) and the resident set. Under a
// private Xvfb (the X11 source) and a headless sway 1.7 (org_kde_kwin_idle),
// each without a session bus, and a headless mutter on a bus of its own
// (GNOME's idle monitor); a saver of the tests' own stands in for the real
// one, which is not being measured.
//
//   idle_bench
//
// Exits 1 when the peak resident set is above 6 MB or the quiet launcher
// used CPU or woke up on one of those three beds. An Xvfb session with a
// bus is shown beside them.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gnome_session.h"
#include "tests/support/idle_bed.h"
#include "tests/support/sway.h"
#include "tests/support/wait.h"
#include "tests/support/x_input.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace mozaru::e2e;
using namespace std::chrono_literals;

constexpr auto kTimeout = 20s;
constexpr long kRssLimitKb = 6 * 1024;

// One field of /proc/PID/status, in its unit (kB for memory).
long Status(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) {
      return std::stol(line.substr(key.size() + 1));
    }
  }
  return -1;
}

// Voluntary context switches of all the process's threads: each is a
// wake-up after a sleep.
long Wakeups(pid_t pid) {
  long sum = 0;
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        sum += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return sum;
}

// User plus system CPU time in clock ticks, from /proc/PID/stat.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
  }
  return ticks;
}

struct Figures {
  long peak_kb = -1;
  long quiet_cpu_ticks = -1;
  long quiet_wakeups = -1;
  long quiet_rss_kb = -1;
  // The same with [Idle] Start=0.
  long off_cpu_ticks = -1;
  long off_wakeups = -1;
};

// Data.ini in the data folder of the launcher in `bin`, with the launcher
// switched off; removed again when it goes.
class StartOff {
 public:
  explicit StartOff(const fs::path& bin) : folder_(bin / "MozaruData") {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "Data.ini") << "[Idle]\nStart=0\n";
  }
  ~StartOff() { fs::remove_all(folder_); }

 private:
  fs::path folder_;
};

// Two idle periods, each starting a saver that is then ended, with input
// between them; the launcher's peak resident set afterwards.
long PeakOverTwoSavers(pid_t launcher, const fs::path& log,
                       const std::function<std::string()>& output,
                       const std::function<void()>& nudge) {
  for (size_t saver = 1; saver <= 2; ++saver) {
    if (!WaitUntil([&] { return LoggedPids(log).size() == saver; }, kTimeout)) {
      std::fprintf(stderr, "no saver started:\n%s\n", output().c_str());
      return -1;
    }
    const pid_t pid = LoggedPids(log).back();
    kill(pid, SIGTERM);
    WaitUntil([&] { return ChildrenOf(launcher).empty(); }, kTimeout);
    nudge();
  }
  return Status(launcher, "VmHWM");
}

// Ten seconds of a launcher that waits for a long wait (or, `off`, one that
// is switched off).
void Quiet(pid_t launcher, Figures& figures, bool off = false) {
  // Start-up is over once it sleeps.
  std::this_thread::sleep_for(1s);
  const long cpu = CpuTicks(launcher);
  const long wakeups = Wakeups(launcher);
  std::this_thread::sleep_for(10s);
  (off ? figures.off_cpu_ticks : figures.quiet_cpu_ticks) =
      CpuTicks(launcher) - cpu;
  (off ? figures.off_wakeups : figures.quiet_wakeups) =
      Wakeups(launcher) - wakeups;
  if (!off) figures.quiet_rss_kb = Status(launcher, "VmRSS");
  // The quiet launcher's own start-up counts towards the peak too.
  figures.peak_kb = std::max(figures.peak_kb, Status(launcher, "VmHWM"));
}

// The launcher as a session of Xvfb's starts it: with a session bus of its
// own (dbus-run-session), which makes it load GIO to look for the MATE
// screen saver, or without one.
class XvfbLauncher {
 public:
  XvfbLauncher(const fs::path& bin, const XServer& server, bool bus,
               int wait_seconds) {
    std::vector<std::string> argv = {(bin / "mozaru-idle").string(), "--wait",
                                     std::to_string(wait_seconds)};
    std::map<std::string, std::string> env = {{"DISPLAY", server.display()},
                                              {"WAYLAND_DISPLAY", ""}};
    if (bus) {
      argv.insert(argv.begin(), {"dbus-run-session", "--"});
    } else {
      env["DBUS_SESSION_BUS_ADDRESS"] =
          "unix:path=" + (bin / "no-bus").string();
    }
    process_ = std::make_unique<Process>(argv, env);
    pid_ = process_->pid();
    if (bus) {
      WaitUntil(
          [&] {
            const auto found = FindProcess((bin / "mozaru-idle").string(),
                                           "DISPLAY=" + server.display());
            pid_ = found.value_or(-1);
            return found.has_value();
          },
          kTimeout);
    }
  }
  // The launcher ends first, so that dbus-run-session ends its bus.
  ~XvfbLauncher() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    process_->WaitExit(kTimeout);
  }

  pid_t pid() const { return pid_; }
  std::string Output() const { return process_->Output(); }

 private:
  std::unique_ptr<Process> process_;
  pid_t pid_ = -1;
};

Figures OnXvfb(const fs::path& bin, const fs::path& log, bool bus) {
  Figures figures;
  XServer server(1024, 768);
  int x = 0;
  {
    XvfbLauncher launcher(bin, server, bus, 2);
    figures.peak_kb = PeakOverTwoSavers(
        launcher.pid(), log, [&] { return launcher.Output(); },
        [&] {
          x = (x + 50) % 500;
          MoveMouse(server, 100 + x, 100);
        });
  }
  {
    XvfbLauncher launcher(bin, server, bus, 300);
    Quiet(launcher.pid(), figures);
  }
  const StartOff off(bin);
  XvfbLauncher launcher(bin, server, bus, 300);
  Quiet(launcher.pid(), figures, true);
  return figures;
}

Figures OnSway(const fs::path& bin) {
  Figures figures;
  Sway sway;
  const fs::path log = fs::path(sway.home()) / "savers.log";
  PlaceFakeSaver(bin, log, FakeSaver::kRuns);
  const auto env = sway.WaylandClient(
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bin / "no-bus").string()}});
  int step = 5;
  {
    auto launcher =
        sway.Run({(bin / "mozaru-idle").string(), "--wait", "2"}, env);
    figures.peak_kb = PeakOverTwoSavers(
        launcher->pid(), log, [&] { return launcher->Output(); },
        [&] {
          step = -step;
          sway.Swaymsg(
              {"--", "seat", "-", "cursor", "move", std::to_string(step), "0"});
        });
  }
  {
    auto launcher =
        sway.Run({(bin / "mozaru-idle").string(), "--wait", "300"}, env);
    Quiet(launcher->pid(), figures);
  }
  {
    const StartOff off(bin);
    auto launcher =
        sway.Run({(bin / "mozaru-idle").string(), "--wait", "300"}, env);
    Quiet(launcher->pid(), figures, true);
  }
  for (pid_t pid : LoggedPids(log)) kill(pid, SIGKILL);
  return figures;
}

// GNOME sessions of their own for the two runs, each with the launcher and
// a saver in a folder of its own.
Figures OnMutter(const fs::path& root) {
  Figures figures;
  if (!GnomeSession::Available()) {
    std::fprintf(stderr, "mutter is missing (scripts/setup installs it)\n");
    return figures;
  }
  for (const std::string run : {"2", "300", "off"}) {
    const std::string wait = run == "off" ? "300" : run;
    const fs::path folder = root / ("gnome-" + run);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    PlaceProgram(folder / "bin", MOZARU_IDLE);
    std::optional<StartOff> off;
    if (run == "off") off.emplace(folder / "bin");
    GnomeSession session(folder, folder / "bin",
                         PlaceProgram(folder / "bin", MOZARU_GNOME_INPUT));
    const fs::path log = session.home() / "savers.log";
    PlaceFakeSaver(folder / "bin", log, FakeSaver::kRuns);
    if (const std::string error = session.Start(std::stoi(wait));
        !error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return figures;
    }
    if (run == "2") {
      figures.peak_kb = PeakOverTwoSavers(
          session.launcher(), log, [&] { return session.Output(); },
          [&] { session.Nudge(); });
    } else {
      Quiet(session.launcher(), figures, run == "off");
    }
  }
  return figures;
}

// `held`: the figures are held to the limits, not only shown.
bool Report(const char* bed, const Figures& figures, bool held = true) {
  std::printf(
      "%-24s peak RSS %5ld kB; quiet 10 s: %ld CPU ticks, %ld wake-ups, "
      "RSS %ld kB; Start=0 10 s: %ld CPU ticks, %ld wake-ups\n",
      bed, figures.peak_kb, figures.quiet_cpu_ticks, figures.quiet_wakeups,
      figures.quiet_rss_kb, figures.off_cpu_ticks, figures.off_wakeups);
  if (!held) return true;
  return figures.peak_kb > 0 && figures.peak_kb <= kRssLimitKb &&
         figures.quiet_cpu_ticks == 0 && figures.quiet_wakeups == 0 &&
         figures.off_cpu_ticks == 0 && figures.off_wakeups == 0;
}

}  // namespace

int main() {
  const fs::path root = mozaru::test::MakeTempFolder("idle_bench.");
  fs::permissions(root, fs::perms(0755));
  const fs::path bin = root / "bin";
  PlaceProgram(bin, MOZARU_IDLE);
  const fs::path log = root / "savers.log";
  PlaceFakeSaver(bin, log, FakeSaver::kRuns);
  bool ok = Report("Xvfb (MIT-SCREEN-SAVER)", OnXvfb(bin, log, false));
  for (pid_t pid : LoggedPids(log)) kill(pid, SIGKILL);
  // An X11 desktop with a session bus loads GIO beside Xlib, to see the
  // MATE screen saver; shown, not held to the limit (tests/bench/README.md).
  Report("Xvfb with a session bus", OnXvfb(bin, log, true), false);
  for (pid_t pid : LoggedPids(log)) kill(pid, SIGKILL);
  ok = Report("sway 1.7 (kde idle)", OnSway(bin)) && ok;
  ok = Report("mutter (GNOME monitor)", OnMutter(root)) && ok;
  fs::remove_all(root);
  return ok ? 0 : 1;
}
