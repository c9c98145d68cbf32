// The saver's first frame on a 3840x2160 screen with a 6000x4000 camera
// photo as the background, beside libjpeg-turbo's djpeg decoding the same
// file at the scale the saver decodes it. The form runs in a window host as
// the saver's and the module's windows run it, its picture read band by
// band on a thread of its own and painted band by band into a window that
// is an image. Each side runs in a child process of its own, and each is
// timed by CPU time (the form by its process's CPU clock from its creation
// to the painted frame, djpeg by the CPU its whole process used), so that
// other work on the machine hardly skews the ratio. The form's child also
// says its peak resident set, the 33 MB window included. The last line
// holds the ratio of the best runs.
//
//   first_frame_bench [RUNS]     default 5
#include <fcntl.h>
#include <glib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/saver_form.h"
#include "platform/cairo_ref.h"
#include "platform/jpeg.h"
#include "platform/jpeg_decode.h"
#include "platform/window_host.h"
#include "tests/bench/bench_photo.h"
#include "tests/support/image_window.h"

namespace mozaru {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

long PeakKilobytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

// The child's part: the form from its creation to its first painted frame.
// The window exists before, as the X server's does for the real saver.
int FirstFrame(const std::string& data) {
  test::ImageWindow window(kWidth, kHeight);
  cairo_paint(platform::CreateContext(window.screen().get()).value().get());
  const double start = ProcessCpuSeconds();
  Generator generator(1);
  TMozaruSaverForm* form = nullptr;
  const Result<std::unique_ptr<platform::WindowHost>> host =
      platform::WindowHost::Create(
          window,
          [&](int width, int height, std::function<void()> wake) {
            auto made = std::make_unique<TMozaruSaverForm>(
                ComputeLayout(width, height, 96), platform::DataFoldersIn(data),
                IdiomList{}, SaverSettings{}, generator, std::move(wake));
            form = made.get();
            return made;
          },
          [] {});
  if (!host) return 1;
  (*host)->Show();
  while (form->Waiting()) g_main_context_iteration(nullptr, TRUE);
  cairo_surface_flush(window.screen().get());
  const double cpu = ProcessCpuSeconds() - start;
  if (!form->background_loaded()) return 1;
  std::printf("%.6f %ld\n", cpu, PeakKilobytes());
  return 0;
}

struct Child {
  double cpu_seconds = 0;  // the whole process's, from rusage
  std::string output;
  bool ok = false;
};

// Runs `argv` and keeps what it prints only when `keep_output`, else throws
// it away (djpeg's picture).
Child Run(const std::vector<std::string>& argv, bool keep_output) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = keep_output ? pipe_fds[1] : open("/dev/null", O_WRONLY);
    dup2(out, STDOUT_FILENO);
    close(pipe_fds[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Child child;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    child.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  rusage used{};
  wait4(pid, &status, 0, &used);
  child.cpu_seconds = used.ru_utime.tv_sec + used.ru_utime.tv_usec / 1e6 +
                      used.ru_stime.tv_sec + used.ru_stime.tv_usec / 1e6;
  child.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return child;
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  // Line by line, so that the lines keep their order with the children's.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  using namespace mozaru;
  const std::string data = bench::PhotoFolder();
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) {
    return FirstFrame(data);
  }
  const int runs = argc > 1 ? std::stoi(argv[1]) : 5;
  // The scale the saver's stretching loader decodes the photo at.
  const int eighths =
      platform::DecodeEighths(bench::kPhotoWidth, bench::kPhotoHeight,
                              {.target_width = kWidth,
                               .target_height = kHeight,
                               .pixel_budget = platform::kDefaultPixelBudget,
                               .simd_scales = true});
  const std::string scale = std::to_string(eighths) + "/8";
  const std::string photo = data + "kabe0.jpg";
  std::printf("%s (%dx%d) on %dx%d, decoded at %s\n", photo.c_str(),
              bench::kPhotoWidth, bench::kPhotoHeight, kWidth, kHeight,
              scale.c_str());
  double best_ours = 1e9;
  double best_djpeg = 1e9;
  for (int run = 0; run < runs; ++run) {
    const Child ours = Run({"/proc/self/exe", "--child"}, true);
    const Child djpeg = Run({"djpeg", "-scale", scale, photo}, false);
    if (!ours.ok || !djpeg.ok) {
      std::printf("run %d failed (%s)\n", run + 1,
                  ours.ok ? "djpeg; is libjpeg-turbo-progs installed?"
                          : "the first frame");
      return 1;
    }
    double frame = 0;
    long peak_kb = 0;
    std::sscanf(ours.output.c_str(), "%lf %ld", &frame, &peak_kb);
    std::printf(
        "run %d: first frame %.1f ms CPU (its process %.1f ms, peak RSS %.1f "
        "MB); djpeg -scale %s %.1f ms CPU\n",
        run + 1, frame * 1e3, ours.cpu_seconds * 1e3, peak_kb / 1024.0,
        scale.c_str(), djpeg.cpu_seconds * 1e3);
    best_ours = std::min(best_ours, frame);
    best_djpeg = std::min(best_djpeg, djpeg.cpu_seconds);
  }
  std::printf(
      "best of %d: first frame %.1f ms CPU, djpeg -scale %s %.1f ms CPU; "
      "ratio first frame/djpeg %.2f\n",
      runs, best_ours * 1e3, scale.c_str(), best_djpeg * 1e3,
      best_ours / best_djpeg);
  return 0;
}
