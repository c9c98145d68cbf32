// Our saver (full screen, /s) and our xscreensaver module (--root) beside a
// peer, xscreensaver's slidescreen --root (Debian package
// xscreensaver-data), each alone under the same kind of private X server at
// 1920x1080. Start-up is measured up to the first frame (the first time
// anything but the server's black shows); from then on, for the same time,
// the CPU seconds of the program (with any helper processes it starts) and
// of its X server. Memory is the program's peak resident set plus how far
// the X server grew beyond its size before the program started (the peer
// keeps its pictures in the server, we keep ours in the client), so that
// both sides count. The last line holds the ratios.
//
//   peer_bench [SECONDS]        default 60
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace mozaru::e2e;

constexpr char kPeer[] = "/usr/libexec/xscreensaver/slidescreen";

struct Stat {
  pid_t parent = 0;
  double cpu_seconds = 0;  // own and reaped children's
};

std::optional<Stat> ReadStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  if (text.empty()) return std::nullopt;
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string field; fields >> field;) values.push_back(field);
  if (values.size() < 15) return std::nullopt;
  // Fields from 3 on: state, ppid, ..., utime (14), stime, cutime, cstime.
  // The process's own threads are counted in nanoseconds from schedstat,
  // since the clock ticks of utime and stime (10 ms) are too coarse for a
  // program that runs a few tens of milliseconds a minute; children it has
  // reaped are known only in ticks.
  Stat stat;
  stat.parent = std::stoi(values[1]);
  const double child_ticks = std::stod(values[13]) + std::stod(values[14]);
  stat.cpu_seconds = child_ticks / sysconf(_SC_CLK_TCK);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* threads = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(threads)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
      double nanoseconds = 0;
      if (schedstat >> nanoseconds) stat.cpu_seconds += nanoseconds / 1e9;
    }
    closedir(threads);
  }
  return stat;
}

// CPU of a process and of all its live descendants.
double TreeCpuSeconds(pid_t root) {
  std::vector<std::pair<pid_t, Stat>> all;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    if (auto stat = ReadStat(pid)) all.push_back({pid, *stat});
  }
  closedir(proc);
  double total = 0;
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, stat] : all) {
      if (pid == tree[i]) total += stat.cpu_seconds;
      if (stat.parent == tree[i]) tree.push_back(pid);
    }
  }
  return total;
}

long StatusKilobytes(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(strlen(key)));
  }
  return 0;
}

// The Xvfb this process started.
pid_t XvfbPid() {
  DIR* proc = opendir("/proc");
  pid_t found = 0;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    auto stat = ReadStat(pid);
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string name;
    std::getline(cmdline, name, '\0');
    if (stat && stat->parent == getpid() &&
        name.find("Xvfb") != std::string::npos) {
      found = pid;
    }
  }
  closedir(proc);
  return found;
}

struct Result {
  double first_frame_seconds = 0;  // from the start to the first frame
  double startup_cpu = 0;          // the program's CPU until then
  double cpu = 0;                  // the program's CPU after it
  double server_cpu = 0;           // the X server's CPU after it
  long peak_kb = 0;
  long server_growth_kb = 0;  // the X server's peak beyond its size before

  long memory_kb() const { return peak_kb + server_growth_kb; }
};

// Whether anything but black shows on the screen's middle row and column:
// the server starts black, so this is the program's first frame. A row and
// a column cost the server little to send, unlike the whole screen.
bool SomethingShows(XServer& server) {
  ::Display* x = server.connection();
  const ::Window root = DefaultRootWindow(x);
  for (const bool row : {true, false}) {
    XImage* image = row ? XGetImage(x, root, 0, server.height() / 2,
                                    server.width(), 1, AllPlanes, ZPixmap)
                        : XGetImage(x, root, server.width() / 2, 0, 1,
                                    server.height(), AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    bool lit = false;
    for (int y = 0; y < image->height && !lit; ++y) {
      for (int x0 = 0; x0 < image->width && !lit; ++x0) {
        lit = (XGetPixel(image, x0, y) & 0xFFFFFF) != 0;
      }
    }
    XDestroyImage(image);
    if (lit) return true;
  }
  return false;
}

// Runs the program alone on a fresh X server: its start-up until the first
// frame shows, then `seconds` more, measured from that frame.
Result Measure(const std::vector<std::string>& command, const fs::path& home,
               int seconds) {
  XServer server(1920, 1080);
  const pid_t xvfb = XvfbPid();
  std::map<std::string, std::string> environment = server.ClientEnvironment();
  environment["HOME"] = home.string();
  const long server_before = StatusKilobytes(xvfb, "VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  Process program(command, environment);
  Result result;
  if (!WaitUntil([&] { return SomethingShows(server); },
                 std::chrono::seconds(30))) {
    std::fprintf(stderr, "%s: nothing showed in 30 s\n", command[0].c_str());
  }
  result.first_frame_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  result.startup_cpu = TreeCpuSeconds(program.pid());
  const double server_at_frame = TreeCpuSeconds(xvfb);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  result.cpu = TreeCpuSeconds(program.pid()) - result.startup_cpu;
  result.server_cpu = TreeCpuSeconds(xvfb) - server_at_frame;
  result.peak_kb = StatusKilobytes(program.pid(), "VmHWM:");
  result.server_growth_kb = StatusKilobytes(xvfb, "VmHWM:") - server_before;
  return result;
}

void Print(const char* name, const Result& r, int seconds) {
  std::printf(
      "%-20s first frame after %.2f s, start-up %.3f CPU s; then in %d s: "
      "%.3f CPU s, X server %.3f CPU s; peak RSS %.1f MB + X server "
      "+%.1f MB = %.1f MB\n",
      name, r.first_frame_seconds, r.startup_cpu, seconds, r.cpu, r.server_cpu,
      r.peak_kb / 1024.0, r.server_growth_kb / 1024.0, r.memory_kb() / 1024.0);
}

double Ratio(double ours, double peer) { return peer > 0 ? ours / peer : 0; }

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 60;
  const fs::path folder =
      fs::temp_directory_path() / ("mozaru-peer-" + std::to_string(getpid()));
  fs::create_directories(folder / "MozaruData");
  fs::create_directories(folder / "home");
  // Both read the pictures from MozaruData beside themselves.
  fs::copy_file(MOZARU_SAVER, folder / "saver");
  fs::copy_file(MOZARU_MODULE, folder / "module");
  for (int n = 0; n < 4; ++n) {
    const std::string picture = "kabe" + std::to_string(n) + ".jpg";
    fs::copy_file(fs::path(MOZARU_SOURCE_DIR) / "delivery/MozaruData" / picture,
                  folder / "MozaruData" / picture);
  }
  const Result saver =
      Measure({(folder / "saver").string(), "/s"}, folder / "home", seconds);
  Print("mozaru /s", saver, seconds);
  const Result module = Measure({(folder / "module").string(), "--root"},
                                folder / "home", seconds);
  Print("mozaru-xscreensaver", module, seconds);
  if (!fs::exists(kPeer)) {
    std::printf("slidescreen is not installed (xscreensaver-data)\n");
    fs::remove_all(folder);
    return 1;
  }
  const Result peer = Measure({kPeer, "--root"}, folder / "home", seconds);
  Print("slidescreen --root", peer, seconds);
  std::printf(
      "CPU after the first frame, ours/peer: saver own %.2f, own + X %.2f; "
      "module own %.2f, own + X %.2f. Peak RSS + X growth: saver %.1f MB, "
      "module %.1f MB, slidescreen %.1f MB\n",
      Ratio(saver.cpu, peer.cpu),
      Ratio(saver.cpu + saver.server_cpu, peer.cpu + peer.server_cpu),
      Ratio(module.cpu, peer.cpu),
      Ratio(module.cpu + module.server_cpu, peer.cpu + peer.server_cpu),
      saver.memory_kb() / 1024.0, module.memory_kb() / 1024.0,
      peer.memory_kb() / 1024.0);
  fs::remove_all(folder);
  return 0;
}
