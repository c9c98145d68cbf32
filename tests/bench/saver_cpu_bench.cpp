// CPU used by the running saver: the saver full screen at 1920x1080 under a
// private X server with the default step interval, measured from /proc after
// start-up for a given time (60 s unless a number of seconds is given).
//
//   saver_cpu_bench [SECONDS]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/x_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace mozaru::e2e;

// User plus system CPU seconds of a process, from /proc/PID/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  // Fields after the command name, which ends with the last ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

long RssKilobytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 60;
  const fs::path folder =
      fs::temp_directory_path() / ("mozaru-cpu-" + std::to_string(getpid()));
  fs::create_directories(folder / "MozaruData");
  fs::copy_file(MOZARU_SAVER, folder / "saver");
  for (int n = 0; n < 4; ++n) {
    const std::string picture = "kabe" + std::to_string(n) + ".jpg";
    fs::copy_file(fs::path(MOZARU_SOURCE_DIR) / "delivery/MozaruData" / picture,
                  folder / "MozaruData" / picture);
  }
  int result = 1;
  {
    XServer server(1920, 1080);
    Process saver({(folder / "saver").string(), "/s"},
                  server.ClientEnvironment());
    if (WaitForWindow(server, saver.pid(), std::chrono::seconds(20))) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const double start = CpuSeconds(saver.pid());
      const long rss_start = RssKilobytes(saver.pid());
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      const double used = CpuSeconds(saver.pid()) - start;
      const long rss_end = RssKilobytes(saver.pid());
      std::printf(
          "saver at 1920x1080, interval 1000 ms, %d s: %.2f CPU s "
          "(%.2f ms per tick), RSS %.1f MB -> %.1f MB\n",
          seconds, used, used * 1000.0 / seconds, rss_start / 1024.0,
          rss_end / 1024.0);
      result = saver.Running() ? 0 : 1;
    } else {
      std::fprintf(stderr, "the saver showed no window\n");
    }
  }
  fs::remove_all(folder);
  return result;
}
