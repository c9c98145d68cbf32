// Our saver (full screen, /s) and our xscreensaver module (--root) beside a
// peer, xscreensaver's slidescreen --root (Debian package
// xscreensaver-data), each under a private X server of its own at
// 1920x1080. Start-up is measured up to the first frame (the first time
// anything but the server's black shows); from then on, for the same time,
// the CPU seconds of the program (every thread it had, those that ended
// too, such as the one that reads a picture, and any helper processes it
// starts) and of its X server. The three run side by side, each started once
// the one before has shown its first frame, so that what else the machine does
// in that minute touches all three alike: run one after another, a busy minute
// for one and a quiet one for the next moved the ratios by a third. Memory
// is the program's peak resident set plus how far its X server grew beyond
// its size before the program started (the peer keeps its pictures in the
// server, we keep ours in the client), so that both sides count; what each
// holds resident at the end is printed by kind as well (libraries, fonts,
// other files, private memory, shared memory). The resident set counts every
// page of a shared library, which many processes share, and pages of files
// that stay in the page cache when they are let go, so beside it stand the
// program's private memory (USS: the pages no other process maps, of which
// the dirty ones, its anonymous memory among them, are what it alone holds
// in use) and its proportional set (PSS: each page divided among the
// processes that map it), from /proc/PID/smaps_rollup, the most seen over
// the run and at its end. The last lines hold the memory figures side by
// side and the CPU ratios.
//
//   peer_bench [SECONDS [WIDTHxHEIGHT [SCALE]]]
//
// 60 s at 1920x1080 by default. SCALE gives our two programs GDK_SCALE, as
// a desktop at 200 % does (the peer knows no scale and fills the screen
// all the same).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/process_cpu.h"
#include "tests/support/x_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace mozaru::e2e;
using mozaru::bench::ProcessCpu;

constexpr char kPeer[] = "/usr/libexec/xscreensaver/slidescreen";

struct Stat {
  pid_t parent = 0;
  double children_seconds = 0;  // of the children it has reaped
  double threads_seconds = 0;   // of its threads that still run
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
  // Children it has reaped are known only in clock ticks (10 ms); the
  // process's own threads are counted in nanoseconds, by the kernel's task
  // statistics (ProcessCpu) or, where it does not answer, from the
  // schedstat of the threads that still run.
  Stat stat;
  stat.parent = std::stoi(values[1]);
  const double child_ticks = std::stod(values[13]) + std::stod(values[14]);
  stat.children_seconds = child_ticks / sysconf(_SC_CLK_TCK);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* threads = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(threads)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
      double nanoseconds = 0;
      if (schedstat >> nanoseconds) stat.threads_seconds += nanoseconds / 1e9;
    }
    closedir(threads);
  }
  return stat;
}

// CPU of a process and of all its live descendants. Without the task
// statistics, a thread that ended (the one that read a picture) takes its
// CPU out of the count.
double TreeCpuSeconds(pid_t root, ProcessCpu& cpu) {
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
      if (pid == tree[i]) {
        total += stat.children_seconds +
                 cpu.Seconds(pid).value_or(stat.threads_seconds);
      }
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

// What a process holds resident, by kind, from /proc/PID/smaps.
struct Resident {
  long libraries_kb = 0;  // shared libraries and the program itself
  long fonts_kb = 0;
  long other_files_kb = 0;  // fontconfig's caches, locale data
  long private_kb = 0;      // heap, thread stacks and arenas, pictures
  long shared_memory_kb = 0;
};

Resident ResidentOf(pid_t pid) {
  Resident resident;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  long* kind = &resident.private_kb;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.empty()) continue;
    if (first.back() != ':') {  // a mapping's header: range, then its file
      std::string permissions, offset, device, inode, path;
      fields >> permissions >> offset >> device >> inode;
      std::getline(fields >> std::ws, path);
      const auto ends = [&](const char* suffix) {
        const size_t n = strlen(suffix);
        return path.size() >= n &&
               path.compare(path.size() - n, n, suffix) == 0;
      };
      if (path.rfind("/SYSV", 0) == 0) {
        kind = &resident.shared_memory_kb;
      } else if (inode == "0" || path.empty()) {
        kind = &resident.private_kb;
      } else if (ends(".ttf") || ends(".otf") || ends(".ttc")) {
        kind = &resident.fonts_kb;
      } else if (path.find(".so") != std::string::npos ||
                 access(path.c_str(), X_OK) == 0) {
        kind = &resident.libraries_kb;
      } else {
        kind = &resident.other_files_kb;
      }
    } else if (first == "Rss:") {
      long kb = 0;
      fields >> kb;
      *kind += kb;
    }
  }
  return resident;
}

// A process's memory from /proc/PID/smaps_rollup.
struct Rollup {
  long pss_kb = 0;
  long pss_file_kb = 0;  // of it, pages of files
  long uss_kb = 0;       // Private_Clean + Private_Dirty
  long private_dirty_kb = 0;
  long anonymous_kb = 0;

  void TakeMost(const Rollup& other) {
    pss_kb = std::max(pss_kb, other.pss_kb);
    pss_file_kb = std::max(pss_file_kb, other.pss_file_kb);
    uss_kb = std::max(uss_kb, other.uss_kb);
    private_dirty_kb = std::max(private_dirty_kb, other.private_dirty_kb);
    anonymous_kb = std::max(anonymous_kb, other.anonymous_kb);
  }
};

Rollup RollupOf(pid_t pid) {
  Rollup rollup;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    long kb = 0;
    if (!(fields >> key >> kb)) continue;
    if (key == "Pss:") rollup.pss_kb = kb;
    if (key == "Pss_File:") rollup.pss_file_kb = kb;
    if (key == "Private_Clean:" || key == "Private_Dirty:") rollup.uss_kb += kb;
    if (key == "Private_Dirty:") rollup.private_dirty_kb = kb;
    if (key == "Anonymous:") rollup.anonymous_kb = kb;
  }
  return rollup;
}

struct Result {
  double first_frame_seconds = 0;  // from the start to the first frame
  double startup_cpu = 0;          // the program's CPU until then
  double cpu = 0;                  // the program's CPU after it
  double server_cpu = 0;           // the X server's CPU after it
  long peak_kb = 0;
  long server_growth_kb = 0;  // the X server's peak beyond its size before
  Resident at_end;
  Rollup most;  // the most of each figure over the run
  Rollup end;   // at its end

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

// One program on an X server of its own, measured from its first frame.
class Run {
 public:
  Run(const std::vector<std::string>& command, const fs::path& home, int width,
      int height, int scale, ProcessCpu& cpu)
      : cpu_(cpu),
        name_(command[0]),
        server_(width, height),
        server_before_kb_(StatusKilobytes(server_.pid(), "VmRSS:")),
        started_(Clock::now()),
        program_(command, Environment(server_, home, scale)) {}

  // Looks once more: records the first frame when it shows and the figures
  // once `seconds` have passed since. True when both are done.
  bool Poll(int seconds) {
    const auto now = Clock::now();
    // Often enough to catch a puzzle start's picture, seldom enough that
    // the kernel's walk of the program's pages costs it nothing that shows.
    if (!done_ && now - rollup_at_ >= std::chrono::milliseconds(100)) {
      result_.most.TakeMost(RollupOf(program_.pid()));
      rollup_at_ = now;
    }
    if (!framed_) {
      if (!SomethingShows(server_)) {
        if (now - started_ > std::chrono::seconds(30) && !gave_up_) {
          std::fprintf(stderr, "%s: nothing showed in 30 s\n", name_.c_str());
          gave_up_ = true;
        } else {
          return false;
        }
      }
      framed_ = now;
      result_.first_frame_seconds =
          std::chrono::duration<double>(now - started_).count();
      result_.startup_cpu = TreeCpuSeconds(program_.pid(), cpu_);
      server_at_frame_ = TreeCpuSeconds(server_.pid(), cpu_);
      return false;
    }
    if (done_) return true;
    if (now - *framed_ < std::chrono::seconds(seconds)) return false;
    result_.cpu = TreeCpuSeconds(program_.pid(), cpu_) - result_.startup_cpu;
    result_.server_cpu = TreeCpuSeconds(server_.pid(), cpu_) - server_at_frame_;
    result_.peak_kb = StatusKilobytes(program_.pid(), "VmHWM:");
    result_.at_end = ResidentOf(program_.pid());
    result_.end = RollupOf(program_.pid());
    result_.most.TakeMost(result_.end);
    result_.server_growth_kb =
        StatusKilobytes(server_.pid(), "VmHWM:") - server_before_kb_;
    done_ = true;
    return true;
  }

  bool framed() const { return framed_.has_value(); }
  const Result& result() const { return result_; }

 private:
  using Clock = std::chrono::steady_clock;

  static std::map<std::string, std::string> Environment(const XServer& server,
                                                        const fs::path& home,
                                                        int scale) {
    std::map<std::string, std::string> environment = server.ClientEnvironment();
    environment["HOME"] = home.string();
    if (scale > 1) environment["GDK_SCALE"] = std::to_string(scale);
    return environment;
  }

  ProcessCpu& cpu_;
  std::string name_;
  XServer server_;
  long server_before_kb_;
  Clock::time_point started_;
  Process program_;
  std::optional<Clock::time_point> framed_;
  Clock::time_point rollup_at_{};
  bool gave_up_ = false;
  bool done_ = false;
  double server_at_frame_ = 0;
  Result result_;
};

double Megabytes(long kb) { return kb / 1024.0; }

void Print(const char* name, const Result& r, int seconds) {
  std::printf(
      "%-20s first frame after %.2f s, start-up %.3f CPU s; then in %d s: "
      "%.3f CPU s, X server %.3f CPU s; peak RSS %.1f MB + X server "
      "+%.1f MB = %.1f MB\n",
      name, r.first_frame_seconds, r.startup_cpu, seconds, r.cpu, r.server_cpu,
      Megabytes(r.peak_kb), Megabytes(r.server_growth_kb),
      Megabytes(r.memory_kb()));
  const Resident& at = r.at_end;
  std::printf(
      "%-20s resident at the end: libraries %.1f MB, fonts %.1f MB, other "
      "files %.1f MB, private %.1f MB, shared memory %.1f MB\n",
      "", Megabytes(at.libraries_kb), Megabytes(at.fonts_kb),
      Megabytes(at.other_files_kb), Megabytes(at.private_kb),
      Megabytes(at.shared_memory_kb));
  std::printf(
      "%-20s private (USS) %.1f MB, most %.1f MB (dirty %.1f, most %.1f; "
      "anonymous %.1f, most %.1f); PSS %.1f MB, most %.1f MB (files %.1f, "
      "most %.1f)\n",
      "", Megabytes(r.end.uss_kb), Megabytes(r.most.uss_kb),
      Megabytes(r.end.private_dirty_kb), Megabytes(r.most.private_dirty_kb),
      Megabytes(r.end.anonymous_kb), Megabytes(r.most.anonymous_kb),
      Megabytes(r.end.pss_kb), Megabytes(r.most.pss_kb),
      Megabytes(r.end.pss_file_kb), Megabytes(r.most.pss_file_kb));
}

double Ratio(double ours, double peer) { return peer > 0 ? ours / peer : 0; }

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 60;
  int width = 1920;
  int height = 1080;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "peer_bench: '%s' is not WIDTHxHEIGHT\n", argv[2]);
    return 2;
  }
  const int scale = argc > 3 ? std::stoi(argv[3]) : 1;
  std::printf("%dx%d, scale %d, %d s\n", width, height, scale, seconds);
  const fs::path folder =
      fs::temp_directory_path() / ("mozaru-peer-" + std::to_string(getpid()));
  fs::create_directories(folder / "MozaruData");
  // Both read the pictures from MozaruData beside themselves.
  fs::copy_file(MOZARU_SAVER, folder / "saver");
  fs::copy_file(MOZARU_MODULE, folder / "module");
  for (int n = 0; n < 4; ++n) {
    const std::string picture = "kabe" + std::to_string(n) + ".jpg";
    fs::copy_file(fs::path(MOZARU_SOURCE_DIR) / "delivery/MozaruData" / picture,
                  folder / "MozaruData" / picture);
  }
  if (!fs::exists(kPeer)) {
    std::printf("slidescreen is not installed (xscreensaver-data)\n");
    fs::remove_all(folder);
    return 1;
  }
  const struct {
    const char* name;
    std::vector<std::string> command;
    int scale;
  } programs[] = {
      {"mozaru /s", {(folder / "saver").string(), "/s"}, scale},
      {"mozaru-xscreensaver", {(folder / "module").string(), "--root"}, scale},
      {"slidescreen --root", {kPeer, "--root"}, 1},
  };
  ProcessCpu cpu;
  if (!cpu.available()) {
    std::printf(
        "no task statistics: CPU counted from the threads that still run\n");
  }
  std::vector<std::unique_ptr<Run>> runs;
  auto poll_all = [&] {
    bool all_done = true;
    for (auto& run : runs) all_done = run->Poll(seconds) && all_done;
    return all_done;
  };
  for (const auto& program : programs) {
    // A home of its own each, so that no program sees another's files.
    const fs::path home = folder / ("home-" + std::to_string(runs.size()));
    fs::create_directories(home);
    runs.push_back(std::make_unique<Run>(program.command, home, width, height,
                                         program.scale, cpu));
    while (!runs.back()->framed()) {
      poll_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  while (!poll_all()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    Print(programs[i].name, runs[i]->result(), seconds);
  }
  const Result& saver = runs[0]->result();
  const Result& module = runs[1]->result();
  const Result& peer = runs[2]->result();
  std::printf(
      "Memory, peak RSS + X server growth: saver %.1f MB, module %.1f MB, "
      "slidescreen %.1f MB (saver %.1f, module %.1f times the peer's)\n",
      Megabytes(saver.memory_kb()), Megabytes(module.memory_kb()),
      Megabytes(peer.memory_kb()), Ratio(saver.memory_kb(), peer.memory_kb()),
      Ratio(module.memory_kb(), peer.memory_kb()));
  std::printf(
      "Memory, private (USS) most seen: saver %.1f MB, module %.1f MB, "
      "slidescreen %.1f MB; PSS most seen: saver %.1f MB, module %.1f MB, "
      "slidescreen %.1f MB\n",
      Megabytes(saver.most.uss_kb), Megabytes(module.most.uss_kb),
      Megabytes(peer.most.uss_kb), Megabytes(saver.most.pss_kb),
      Megabytes(module.most.pss_kb), Megabytes(peer.most.pss_kb));
  std::printf(
      "CPU after the first frame, ours/peer: saver own %.2f, own + X %.2f; "
      "module own %.2f, own + X %.2f\n",
      Ratio(saver.cpu, peer.cpu),
      Ratio(saver.cpu + saver.server_cpu, peer.cpu + peer.server_cpu),
      Ratio(module.cpu, peer.cpu),
      Ratio(module.cpu + module.server_cpu, peer.cpu + peer.server_cpu));
  runs.clear();
  fs::remove_all(folder);
  return 0;
}
