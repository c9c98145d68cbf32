#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "base/result.h"
#include "platform/cairo_ref.h"

namespace mozaru::platform {

struct FreeDeleter {
  void operator()(unsigned char* data) const { std::free(data); }
};
using PixelBuffer = std::unique_ptr<unsigned char[], FreeDeleter>;

// Uninitialised memory for pixels, advised for transparent huge pages when
// it is large, or an ENOMEM error that says how much was asked for. The
// first write to each 4 KB page of fresh memory is a page fault, so that
// the first paint of a new full-screen surface in small pages costs many
// times what it costs in 2 MB pages.
Result<PixelBuffer> AllocatePixels(size_t bytes);

// `surface` when it is an RGB24 surface of width x height that nothing else
// holds (no other owner, nothing inside cairo), so that its memory can be
// written over; else null, and `surface` is let go.
Surface Recyclable(Surface surface, int width, int height);

// An RGB24 surface over AllocatePixels memory, which it frees when it goes,
// or why there is none. Every caller writes every pixel, so nothing is
// cleared.
Result<Surface> CreateSurface(int width, int height);

}  // namespace mozaru::platform
