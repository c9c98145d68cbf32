#pragma once

#include <cairo.h>

#include <string>

#include "base/result.h"

namespace mozaru::platform {

// Writes an RGB24 or ARGB32 picture as a baseline JPEG. Gives the reason when
// it cannot; a file that could not be written whole is removed.
Status WriteJpeg(cairo_surface_t* picture, const std::string& path,
                 int quality);

}  // namespace mozaru::platform
