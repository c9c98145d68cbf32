/*
 * Paints one synthetic picture with cairo, a gradient under thousands of translucent discs,
 * encodes it as a JPEG and copies that file under the other names, so one call paints and encodes
 * at most once.
 */
#include "tests/bench/bench_photo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/cairo_ref.h"
#include "platform/jpeg_write.h"

namespace mozaru::bench {

std::string PhotoFolder() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "mozaru-render-bench";
  std::filesystem::create_directories(folder);
  const std::filesystem::path first = folder / "kabe0.jpg";
  // Only existence is checked, so a change to the drawing below takes effect once the old files
  // are deleted.
  if (!std::filesystem::exists(first)) {
    auto photo = platform::CreateImageSurface(CAIRO_FORMAT_RGB24, kPhotoWidth,
                                              kPhotoHeight)
                     .value();
    const platform::Context cr_owner =
        platform::CreateContext(photo.get()).value();
    cairo_t* cr = cr_owner.get();
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 6000, 4000);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.95, 0.80, 0.88);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.75, 0.70, 0.95);
    cairo_set_source(cr, gradient);
    // The context holds its own reference to the pattern, so this one can go before the paint.
    cairo_pattern_destroy(gradient);
    cairo_paint(cr);
    std::mt19937 random(1);
    for (int i = 0; i < 4000; ++i) {
      cairo_set_source_rgba(cr, (random() % 100) / 100.0,
                            (random() % 100) / 100.0, (random() % 100) / 100.0,
                            0.3);
      // Radii run from 5 to 64; 6.3 is just over 2π, so each arc is a full disc.
      cairo_arc(cr, random() % 6000, random() % 4000, 5 + random() % 60, 0,
                6.3);
      cairo_fill(cr);
    }
    if (const Status written =
            platform::WriteJpeg(photo.get(), first.string(), 90);
        !written) {
      std::fprintf(stderr, "%s\n", written.message().c_str());
      std::exit(1);
    }
  }
  for (int n = 1; n < 4; ++n) {
    const auto copy = folder / ("kabe" + std::to_string(n) + ".jpg");
    if (!std::filesystem::exists(copy)) {
      std::filesystem::copy_file(first, copy);
    }
  }
  // The slash lets callers append a bare file name.
  return folder.string() + "/";
}

}  // namespace mozaru::bench
