// Our saver beside a peer, xscreensaver's slidescreen (Debian package
// xscreensaver-data), each alone under the same kind of private X server at
// 1920x1080 for the same time: CPU seconds used (the program and any helper
// processes it starts), its peak memory, and how much the X server grew while
// it ran (the peer keeps its pictures in the server, we keep ours in the
// client).
//
//   peer_bench [SECONDS]        default 60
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

#include "tests/e2e/x_harness.h"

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
  Stat stat;
  stat.parent = std::stoi(values[1]);
  const double ticks = std::stod(values[11]) + std::stod(values[12]) +
                       std::stod(values[13]) + std::stod(values[14]);
  stat.cpu_seconds = ticks / sysconf(_SC_CLK_TCK);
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
  double cpu = 0;
  long peak_kb = 0;
  long server_growth_kb = 0;
};

Result Measure(const std::vector<std::string>& command, const fs::path& home,
               int seconds) {
  XServer server(1920, 1080);
  const pid_t xvfb = XvfbPid();
  std::map<std::string, std::string> environment = server.ClientEnvironment();
  environment["HOME"] = home.string();
  const long server_before = StatusKilobytes(xvfb, "VmRSS:");
  Process program(command, environment);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  Result result;
  result.cpu = TreeCpuSeconds(program.pid());
  result.peak_kb = StatusKilobytes(program.pid(), "VmHWM:");
  result.server_growth_kb = StatusKilobytes(xvfb, "VmRSS:") - server_before;
  return result;
}

void Print(const char* name, const Result& r, int seconds) {
  std::printf(
      "%-12s %6.2f CPU s in %d s  peak RSS %6.1f MB  X server +%6.1f MB\n",
      name, r.cpu, seconds, r.peak_kb / 1024.0, r.server_growth_kb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 60;
  const fs::path folder =
      fs::temp_directory_path() / ("mozaru-peer-" + std::to_string(getpid()));
  fs::create_directories(folder / "MozaruData");
  fs::create_directories(folder / "home");
  fs::copy_file(MOZARU_SAVER, folder / "saver");
  for (int n = 0; n < 4; ++n) {
    const std::string picture = "kabe" + std::to_string(n) + ".jpg";
    fs::copy_file(fs::path(MOZARU_SOURCE_DIR) / "delivery/MozaruData" / picture,
                  folder / "MozaruData" / picture);
  }
  const Result ours =
      Measure({(folder / "saver").string(), "/s"}, folder / "home", seconds);
  Print("mozaru", ours, seconds);
  if (!fs::exists(kPeer)) {
    std::printf("slidescreen is not installed (xscreensaver-data)\n");
    fs::remove_all(folder);
    return 0;
  }
  const Result peer = Measure({kPeer, "--root"}, folder / "home", seconds);
  Print("slidescreen", peer, seconds);
  std::printf("ratio ours/peer: CPU %.3f  peak RSS %.2f\n",
              peer.cpu > 0 ? ours.cpu / peer.cpu : 0.0,
              peer.peak_kb > 0
                  ? static_cast<double>(ours.peak_kb) / peer.peak_kb
                  : 0.0);
  fs::remove_all(folder);
  return 0;
}
