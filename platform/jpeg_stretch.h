#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "platform/jpeg.h"
#include "platform/jpeg_decode.h"

namespace mozaru::platform {

// How the decoded rows reach the result. Both give the same pixels.
enum class StretchPainter {
  // Straight from the decoder into the result, where the processor has the
  // blends of jpeg_bilinear.h and cairo's sampling can be reproduced; else
  // through cairo.
  kFastest,
  // Through cairo, a band of rows at a time.
  kCairo,
};

// Decodes `source` and stretches it to exactly width x height, a band of
// rows at a time, into `recycled` when it suits (see LoadStretchedJpegInto).
// `used`, when given, learns the painter that ran. A stop requested through
// `stop` abandons the decode.
Result<JpegPicture> StretchFrom(
    const Source& source, const std::string& origin, int width, int height,
    int64_t pixel_budget, StretchPainter painter = StretchPainter::kFastest,
    StretchPainter* used = nullptr, Surface recycled = {},
    std::stop_token stop = {});

// StretchFrom with the result rows handed to `rows` as they are stretched;
// the result carries no surface. The cairo painter stretches into a
// surface of its own first and hands its rows over from there.
Result<JpegPicture> StreamFrom(
    const Source& source, const std::string& origin, int width, int height,
    int64_t pixel_budget, PictureRows& rows,
    StretchPainter painter = StretchPainter::kFastest,
    StretchPainter* used = nullptr, std::stop_token stop = {});

}  // namespace mozaru::platform
