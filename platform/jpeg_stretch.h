#pragma once

#include <cstdint>
#include <string>

#include "platform/jpeg.h"
#include "platform/jpeg_decode.h"

namespace mozaru::platform {

// Decodes `source` and stretches it to exactly width x height, a band of
// rows at a time.
JpegResult StretchFrom(const Source& source, const std::string& origin,
                       int width, int height, int64_t pixel_budget);

}  // namespace mozaru::platform
