#pragma once

#include <stop_token>

#include "base/colour.h"
#include "base/result.h"
#include "platform/jpeg.h"

namespace mozaru {

// The picture the saver form starts with, before any background has been
// read: softly lit pink and violet cloth, built into the program. Stretched
// to width x height, or why it could not be (no memory for it).
Result<platform::Surface> DesignPicture(int width, int height);

// The plain pastel that shows where the picture cannot.
inline constexpr Rgb kDesignPlain{238, 215, 235};

// The same picture handed to `rows` as it is stretched (see
// platform::StreamStretchedJpeg).
Status StreamDesignPicture(int width, int height, platform::PictureRows& rows,
                           std::stop_token stop);

}  // namespace mozaru
