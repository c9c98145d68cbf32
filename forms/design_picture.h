#pragma once

#include <cairomm/surface.h>

namespace mozaru {

// The picture the saver form starts with, before any background has been
// read: softly lit pink and violet cloth, built into the program. Stretched
// to width x height; a plain pastel fill if it cannot be decoded.
Cairo::RefPtr<Cairo::ImageSurface> DesignPicture(int width, int height);

}  // namespace mozaru
