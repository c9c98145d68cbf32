/*
 * Draws one synthetic picture with Cairo, saves it as a JPEG and copies that file under the other
 * names; a file that already exists is kept as it is, so a change to the drawing shows only once
 * the old files are gone.
 */
#include "tests/bench/bench_photo.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/jpeg_write.h"

namespace mozaru::bench {

std::string PhotoFolder() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "mozaru-render-bench";
  std::filesystem::create_directories(folder);
  const std::filesystem::path first = folder / "kabe0.jpg";
  if (!std::filesystem::exists(first)) {
    auto photo = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, kPhotoWidth,
                                             kPhotoHeight);
    auto cr = Cairo::Context::create(photo);
    auto gradient = Cairo::LinearGradient::create(0, 0, 6000, 4000);
    gradient->add_color_stop_rgb(0, 0.95, 0.80, 0.88);
    gradient->add_color_stop_rgb(1, 0.75, 0.70, 0.95);
    cr->set_source(gradient);
    cr->paint();
    std::mt19937 random(1);
    for (int i = 0; i < 4000; ++i) {
      cr->set_source_rgba((random() % 100) / 100.0, (random() % 100) / 100.0,
                          (random() % 100) / 100.0, 0.3);
      // Radii run from 5 to 64 pixels, and 6.3 is just over two pi, so each arc goes full circle.
      cr->arc(random() % 6000, random() % 4000, 5 + random() % 60, 0, 6.3);
      cr->fill();
    }
    if (const Status written = platform::WriteJpeg(photo, first.string(), 90);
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
  // The first-frame benchmark appends "kabe0.jpg" straight to this string, so it needs the slash.
  return folder.string() + "/";
}

}  // namespace mozaru::bench
