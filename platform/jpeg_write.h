#pragma once

#include <cairomm/surface.h>

#include <optional>
#include <string>

namespace mozaru::platform {

// Writes an RGB24 or ARGB32 picture as a baseline JPEG. Gives the reason when
// it cannot; a file that could not be written whole is removed.
std::optional<std::string> WriteJpeg(
    const Cairo::RefPtr<Cairo::ImageSurface>& picture, const std::string& path,
    int quality);

}  // namespace mozaru::platform
