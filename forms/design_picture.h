#pragma once

#include <stop_token>

#include "base/result.h"
#include "platform/jpeg.h"

namespace mozaru {

// The picture the saver form starts with, before any background has been
// read: softly lit pink and violet cloth, built into the program. Stretched
// to width x height; a plain pastel fill if it cannot be decoded.
platform::Surface DesignPicture(int width, int height);

// The same picture handed to `rows` as it is stretched (see
// platform::StreamStretchedJpeg).
Status StreamDesignPicture(int width, int height, platform::PictureRows& rows,
                           std::stop_token stop);

}  // namespace mozaru
