// The stretch of a decoded photo to the screen through each painter: the
// direct bilinear stretch of jpeg_bilinear.h against cairo's (pixman's)
// bilinear paints, band by band, of the same rows. Both decode the same
// 6000x4000 camera photo at the same DCT scale, so the decode alone is
// timed too and taken off. Times are the thread's CPU time, best of RUNS;
// each picture is read into the last one's memory. The last lines say how far
// the two pictures lie apart.
//
//   stretch_bench [RUNS]     default 7
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/jpeg.h"
#include "platform/jpeg_decode.h"
#include "platform/jpeg_stretch.h"
#include "tests/bench/bench_photo.h"

namespace mozaru {
namespace {

using platform::StretchPainter;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Takes the decoded rows and drops them, so that the decode alone is timed.
class DropSink final : public platform::RowSink {
 public:
  bool Start(int width, int) noexcept override {
    rows_.assign(size_t{4} * width * platform::kRowsPerRead, 0);
    width_ = width;
    return true;
  }
  Band NextBand() noexcept override {
    return {rows_.data(), ptrdiff_t{4} * width_, platform::kRowsPerRead};
  }
  bool FinishBand(int) noexcept override { return true; }

 private:
  std::vector<unsigned char> rows_;
  int width_ = 0;
};

template <typename Run>
double Best(int runs, Run&& run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = ThreadCpuSeconds();
    if (!run()) {
      std::fprintf(stderr, "a run failed\n");
      std::exit(1);
    }
    best = std::min(best, ThreadCpuSeconds() - start);
  }
  return best;
}

}  // namespace
}  // namespace mozaru

int main(int argc, char** argv) {
  using namespace mozaru;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  if (runs < 1) {
    std::fprintf(stderr, "usage: stretch_bench [RUNS]\n");
    return 2;
  }
  std::ifstream file(bench::PhotoFolder() + "kabe0.jpg", std::ios::binary);
  const std::vector<unsigned char> jpeg{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  const platform::Source source{.data = jpeg.data(), .size = jpeg.size()};
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1366, 768}, Size{1920, 1080}, Size{2560, 1440},
                          Size{3840, 2160}}) {
    const double decode = Best(runs, [&] {
      DropSink sink;
      return platform::Decode(source, "photo",
                              {.target_width = size.width,
                               .target_height = size.height,
                               .pixel_budget = platform::kDefaultPixelBudget,
                               .simd_scales = true},
                              sink)
          .ok();
    });
    double seconds[2];
    Result<platform::JpegPicture> pictures[2] = {Error{""}, Error{""}};
    const StretchPainter painters[2] = {StretchPainter::kFastest,
                                        StretchPainter::kCairo};
    for (int p = 0; p < 2; ++p) {
      seconds[p] = Best(runs, [&] {
        StretchPainter used = painters[p];
        // Into the last run's picture, as the saver reads each new picture
        // into the old one's memory: fresh pages would cost both painters
        // more than the stretch itself.
        platform::Surface recycled =
            pictures[p] ? std::move(pictures[p]->surface) : platform::Surface();
        pictures[p] =
            platform::StretchFrom(source, "photo", size.width, size.height,
                                  platform::kDefaultPixelBudget, painters[p],
                                  &used, std::move(recycled));
        return pictures[p].ok() && used == painters[p];
      });
    }
    const unsigned char* a =
        cairo_image_surface_get_data(pictures[0]->surface.get());
    const unsigned char* b =
        cairo_image_surface_get_data(pictures[1]->surface.get());
    const int stride =
        cairo_image_surface_get_stride(pictures[0]->surface.get());
    int most = 0;
    long differ = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < 4 * size.width; ++x) {
        if (x % 4 == 3) continue;
        const int off = std::abs(a[y * stride + x] - b[y * stride + x]);
        most = std::max(most, off);
        differ += off != 0;
      }
    }
    std::printf(
        "%dx%d: decode %.1f ms; direct %.1f ms (stretch %.1f); cairo %.1f ms "
        "(stretch %.1f); stretch cairo/direct %.2f; channels differing %ld, "
        "by at most %d\n",
        size.width, size.height, decode * 1e3, seconds[0] * 1e3,
        (seconds[0] - decode) * 1e3, seconds[1] * 1e3,
        (seconds[1] - decode) * 1e3,
        (seconds[1] - decode) / (seconds[0] - decode), differ, most);
  }
  return 0;
}
