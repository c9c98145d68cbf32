#include <cstddef>
#include <cstdint>

#include "platform/jpeg.h"
#include "tests/fuzz/fuzz_support.h"

namespace mozaru::fuzz {
namespace {

// Small enough that no input can make a run allocate more than a few
// megabytes, large enough for every real seed to decode.
constexpr int64_t kPixelBudget = 1 << 20;

using Decoded = Result<platform::JpegPicture>;

// A picture with the size its header declares, or a refusal that says why.
void CheckResult(const Decoded& result) {
  if (!result) {
    FUZZ_CHECK(!result.message().empty());
    return;
  }
  FUZZ_CHECK(result->surface);
  FUZZ_CHECK(result->source_width > 0 && result->source_height > 0);
}

void CheckStretched(const Decoded& result, int width, int height) {
  CheckResult(result);
  if (!result) return;
  FUZZ_CHECK(cairo_image_surface_get_width(result->surface.get()) == width);
  FUZZ_CHECK(cairo_image_surface_get_height(result->surface.get()) == height);
  FUZZ_CHECK(cairo_image_surface_get_format(result->surface.get()) ==
             CAIRO_FORMAT_RGB24);
}

void FuzzOne(const uint8_t* data, size_t size) {
  const Decoded decoded =
      platform::DecodeJpegMemory(data, size, 64, 48, kPixelBudget);
  CheckResult(decoded);
  if (decoded) {
    const int64_t width = cairo_image_surface_get_width(decoded->surface.get());
    const int64_t height =
        cairo_image_surface_get_height(decoded->surface.get());
    FUZZ_CHECK(width > 0 && height > 0);
    FUZZ_CHECK(width * height <= kPixelBudget);
    FUZZ_CHECK(width <= decoded->source_width &&
               height <= decoded->source_height);
  }

  // Stretching scales the decode up at most, within the same budget, so the
  // bytes that decode also stretch, and the other way round.
  const Decoded same_target =
      platform::LoadStretchedJpegMemory(data, size, 64, 48, kPixelBudget);
  CheckStretched(same_target, 64, 48);
  FUZZ_CHECK(same_target.ok() == decoded.ok());
  if (decoded && same_target) {
    FUZZ_CHECK(same_target->source_width == decoded->source_width &&
               same_target->source_height == decoded->source_height);
  }

  // A second, odd target that changes with the input reaches the other
  // shrink and enlarge paths of the stretch.
  const int width = 1 + static_cast<int>(size % 97);
  const int height = 1 + static_cast<int>(size / 97 % 61);
  CheckStretched(platform::LoadStretchedJpegMemory(data, size, width, height,
                                                   kPixelBudget),
                 width, height);
}

}  // namespace
}  // namespace mozaru::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mozaru::fuzz::FuzzOne(data, size);
  return 0;
}
