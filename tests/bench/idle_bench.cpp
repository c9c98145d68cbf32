// The idle launcher's weight: its peak resident set over two idle periods
// that start a saver (--wait 2), and what it does while nothing happens
// (--wait 300, ten seconds without input): CPU time, wake-ups (voluntary
// context switches) and the resident set. Under a private Xvfb (the X11
// source) and a headless sway 1.7 (org_kde_kwin_idle); a saver of the
// tests' own stands in for the real one, which is not being measured.
//
//   idle_bench
//
// Exits 1 when the peak resident set is above 6 MB or the quiet launcher
// used CPU or woke up.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/files.h"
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
};

// Two idle periods, each starting a saver that is then ended, with input
// between them; the launcher's peak resident set afterwards.
long PeakOverTwoSavers(Process& launcher, const fs::path& log,
                       const std::function<void()>& nudge) {
  for (size_t saver = 1; saver <= 2; ++saver) {
    if (!WaitUntil([&] { return LoggedPids(log).size() == saver; }, kTimeout)) {
      std::fprintf(stderr, "no saver started:\n%s\n",
                   launcher.Output().c_str());
      return -1;
    }
    const pid_t pid = LoggedPids(log).back();
    kill(pid, SIGTERM);
    WaitUntil([&] { return ChildrenOf(launcher.pid()).empty(); }, kTimeout);
    nudge();
  }
  return Status(launcher.pid(), "VmHWM");
}

// Ten seconds of a launcher that waits for a long wait.
void Quiet(Process& launcher, Figures& figures) {
  // Start-up is over once it sleeps.
  std::this_thread::sleep_for(1s);
  const long cpu = CpuTicks(launcher.pid());
  const long wakeups = Status(launcher.pid(), "voluntary_ctxt_switches");
  std::this_thread::sleep_for(10s);
  figures.quiet_cpu_ticks = CpuTicks(launcher.pid()) - cpu;
  figures.quiet_wakeups =
      Status(launcher.pid(), "voluntary_ctxt_switches") - wakeups;
  figures.quiet_rss_kb = Status(launcher.pid(), "VmRSS");
}

Figures OnXvfb(const fs::path& bin, const fs::path& log) {
  Figures figures;
  XServer server(1024, 768);
  const std::map<std::string, std::string> env = {
      {"DISPLAY", server.display()},
      {"WAYLAND_DISPLAY", ""},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (bin / "no-bus").string()}};
  int x = 0;
  {
    Process launcher({(bin / "mozaru-idle").string(), "--wait", "2"}, env);
    figures.peak_kb = PeakOverTwoSavers(launcher, log, [&] {
      x = (x + 50) % 500;
      MoveMouse(server, 100 + x, 100);
    });
  }
  Process launcher({(bin / "mozaru-idle").string(), "--wait", "300"}, env);
  Quiet(launcher, figures);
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
    figures.peak_kb = PeakOverTwoSavers(*launcher, log, [&] {
      step = -step;
      sway.Swaymsg(
          {"--", "seat", "-", "cursor", "move", std::to_string(step), "0"});
    });
  }
  auto launcher =
      sway.Run({(bin / "mozaru-idle").string(), "--wait", "300"}, env);
  Quiet(*launcher, figures);
  for (pid_t pid : LoggedPids(log)) kill(pid, SIGKILL);
  return figures;
}

bool Report(const char* bed, const Figures& figures) {
  std::printf(
      "%-22s peak RSS %5ld kB; quiet 10 s: %ld CPU ticks, %ld wake-ups, "
      "RSS %ld kB\n",
      bed, figures.peak_kb, figures.quiet_cpu_ticks, figures.quiet_wakeups,
      figures.quiet_rss_kb);
  return figures.peak_kb > 0 && figures.peak_kb <= kRssLimitKb &&
         figures.quiet_cpu_ticks == 0 && figures.quiet_wakeups == 0;
}

}  // namespace

int main() {
  const fs::path root = mozaru::test::MakeTempFolder("idle_bench.");
  fs::permissions(root, fs::perms(0755));
  const fs::path bin = root / "bin";
  PlaceLauncher(bin, MOZARU_IDLE);
  const fs::path log = root / "savers.log";
  PlaceFakeSaver(bin, log, FakeSaver::kRuns);
  bool ok = Report("Xvfb (MIT-SCREEN-SAVER)", OnXvfb(bin, log));
  for (pid_t pid : LoggedPids(log)) kill(pid, SIGKILL);
  ok = Report("sway 1.7 (kde idle)", OnSway(bin)) && ok;
  fs::remove_all(root);
  return ok ? 0 : 1;
}
