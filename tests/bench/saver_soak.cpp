// The real saver left running: full screen at 1920x1080 under a private X
// server, stepping every millisecond, for five minutes unless a number of
// seconds is given. Its resident set between puzzle starts after the first
// minute and at the end must lie within 2 MB of each other, it must print
// nothing, it must still be drawing, and a click on the background must still
// end it.
//
//   saver_soak [SECONDS]
//
// Exits 1 when any of that fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/x_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace mozaru::e2e;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr long kAllowedGrowthKb = 2048;
// Bottom left: below the strips and left of the frame, never covered.
constexpr int kBackgroundX = 5;
constexpr int kBackgroundY = 1075;

long RssKilobytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return -1;
  // Fields after the command name, which ends with the last ')'.
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / sysconf(_SC_CLK_TCK);
}

// The resident set between puzzle starts. While a start loads the next
// background, the old picture and the new one (8 MB each at 1920x1080) are
// both held for a moment, so a single look can land 8 MB high; the least of
// many looks over a second is the level the saver keeps.
long SteadyRssKilobytes(pid_t pid) {
  long least = RssKilobytes(pid);
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    const long rss = RssKilobytes(pid);
    if (rss >= 0 && (least < 0 || rss < least)) least = rss;
  }
  return least;
}

// The screen changes between two looks a moment apart only while the saver
// steps and paints.
bool StillDrawing(XServer& server) {
  const Screenshot before = TakeScreenshot(server);
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::this_thread::sleep_for(milliseconds(50));
    const Screenshot after = TakeScreenshot(server);
    for (int y = 0; y < before.height(); y += 4) {
      for (int x = 0; x < before.width(); x += 4) {
        if (!(before.At(x, y) == after.At(x, y))) return true;
      }
    }
  }
  return false;
}

int Soak(int total_seconds, const fs::path& folder) {
  XServer server(1920, 1080);
  Process saver({(folder / "saver").string(), "/s"},
                server.ClientEnvironment());
  if (!WaitForWindow(server, saver.pid(), seconds(30))) {
    std::fprintf(stderr, "the saver showed no window: %s\n",
                 saver.Output().c_str());
    return 1;
  }
  const Clock::time_point start = Clock::now();
  const int checkpoint = std::min(60, total_seconds);
  long rss_checkpoint = -1;
  long rss_max = 0;
  // One line a minute, so a long run shows how it went.
  for (int second = 1; second <= total_seconds; ++second) {
    std::this_thread::sleep_until(start + seconds(second));
    if (!saver.Running()) {
      std::fprintf(stderr, "the saver ended after %d s: %s\n", second,
                   saver.Output().c_str());
      return 1;
    }
    const long rss = RssKilobytes(saver.pid());
    rss_max = std::max(rss_max, rss);
    if (second == checkpoint) rss_checkpoint = SteadyRssKilobytes(saver.pid());
    if (second % 60 == 0 || second == total_seconds) {
      std::printf("  %4d s: RSS %ld kB, %.1f CPU s\n", second, rss,
                  CpuSeconds(saver.pid()));
      std::fflush(stdout);
    }
  }
  const long rss_end = SteadyRssKilobytes(saver.pid());
  const bool drawing = StillDrawing(server);
  const Clock::time_point click = Clock::now();
  Click(server, kBackgroundX, kBackgroundY);
  const std::optional<int> exit_code = saver.WaitExit(seconds(5));
  const double exit_seconds =
      std::chrono::duration<double>(Clock::now() - click).count();
  const std::string output = saver.Output();

  const long growth = rss_end - rss_checkpoint;
  std::printf(
      "saver at 1920x1080, interval 1 ms, %d s: steady RSS at %d s %ld kB, "
      "at end %ld kB, highest single look %ld kB; growth %+ld kB (allowed "
      "%ld kB); still drawing: "
      "%s; click on the background: %s after %.2f s; output: %zu bytes\n",
      total_seconds, checkpoint, rss_checkpoint, rss_end, rss_max, growth,
      kAllowedGrowthKb, drawing ? "yes" : "no",
      exit_code ? ("exit " + std::to_string(*exit_code)).c_str()
                : "still running",
      exit_seconds, output.size());
  bool ok = true;
  if (std::labs(growth) > kAllowedGrowthKb) {
    std::printf("FAIL: the resident set moved by %ld kB\n", growth);
    ok = false;
  }
  if (!drawing) {
    std::printf("FAIL: the screen stood still\n");
    ok = false;
  }
  if (exit_code != 0) {
    std::printf("FAIL: the click did not end the saver with exit code 0\n");
    ok = false;
  }
  if (!output.empty()) {
    std::printf("FAIL: the saver printed:\n%s\n", output.c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int total_seconds = argc > 1 ? std::atoi(argv[1]) : 300;
  if (total_seconds < 1) {
    std::fprintf(stderr, "usage: saver_soak [SECONDS]\n");
    return 2;
  }
  // An installed saver of its own: the program with MozaruData beside it.
  const fs::path folder =
      fs::temp_directory_path() / ("mozaru-soak-" + std::to_string(getpid()));
  fs::create_directories(folder / "MozaruData");
  fs::copy_file(MOZARU_SAVER, folder / "saver");
  for (int n = 0; n < 4; ++n) {
    const std::string picture = "kabe" + std::to_string(n) + ".jpg";
    fs::copy_file(fs::path(MOZARU_SOURCE_DIR) / "delivery/MozaruData" / picture,
                  folder / "MozaruData" / picture);
  }
  std::ofstream(folder / "MozaruData/Data.ini") << "[Timer]\nInterval=1\n";
  int result = 1;
  try {
    result = Soak(total_seconds, folder);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  fs::remove_all(folder);
  return result;
}
