// Start-up and painting costs of the saver form with a large photo as the
// background: creation to the first painted frame, one puzzle start (which
// loads and scales a new background), one tick's repaint of what it
// damaged, and the peak memory of the whole run.
//
//   render_bench                 both screen sizes, each in a fresh process
//   render_bench --size WxH      one size in this process
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "forms/saver_form.h"
#include "platform/cairo_ref.h"
#include "tests/bench/bench_photo.h"

namespace mozaru {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

long PeakRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int RunOne(int width, int height, const std::string& data) {
  // The screen exists before the saver starts: its memory is not part of
  // what the saver's start costs.
  auto screen =
      platform::CreateImageSurface(CAIRO_FORMAT_RGB24, width, height).value();
  const platform::Context cr_owner =
      platform::CreateContext(screen.get()).value();
  cairo_t* cr = cr_owner.get();
  cairo_paint(cr);

  const Clock::time_point start = Clock::now();
  Generator generator(1);
  TMozaruSaverForm form(ComputeLayout(width, height, 96),
                        platform::DataFoldersIn(data), {}, SaverSettings{},
                        generator);
  form.Paint(cr);
  cairo_surface_flush(screen.get());
  const double first_frame = Milliseconds(Clock::now() - start);
  form.TakeDamage();

  // Repaint after replay ticks: only the damaged rectangles.
  double repaint_total = 0;
  int repaints = 0;
  for (int t = 0; t < 20; ++t) {
    form.Timer1Timer();
    const Damage damage = form.TakeDamage();
    if (damage.full) continue;
    const Clock::time_point before = Clock::now();
    for (const Rect& rect : damage.rects) form.Paint(cr, rect);
    cairo_surface_flush(screen.get());
    repaint_total += Milliseconds(Clock::now() - before);
    ++repaints;
  }

  // Puzzle starts, each with its background read and scaled.
  double start_total = 0;
  int starts = 0;
  while (starts < 3) {
    const int before_count = form.engine().puzzles_started();
    const Clock::time_point before = Clock::now();
    form.Timer1Timer();
    const double took = Milliseconds(Clock::now() - before);
    if (form.engine().puzzles_started() != before_count) {
      start_total += took;
      ++starts;
    }
  }
  std::printf(
      "%dx%d  first frame %.1f ms  puzzle start %.1f ms  "
      "tick repaint %.3f ms  peak RSS %.1f MB  background %s\n",
      width, height, first_frame, start_total / starts,
      repaint_total / std::max(repaints, 1), PeakRssKilobytes() / 1024.0,
      form.background_loaded() ? "loaded" : "NOT loaded");
  return 0;
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  const std::string data = mozaru::bench::PhotoFolder();
  if (argc == 3 && std::string(argv[1]) == "--size") {
    int width = 0;
    int height = 0;
    if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2) return 2;
    return mozaru::RunOne(width, height, data);
  }
  for (const char* size : {"1920x1080", "3840x2160"}) {
    const pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", argv[0], "--size", size, nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  return 0;
}
