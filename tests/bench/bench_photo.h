#pragma once

#include <string>

namespace mozaru::bench {

// A folder (ending with '/') of four camera-sized 6000x4000 JPEG photos,
// kabe0.jpg to kabe3.jpg, with detail everywhere so that the decoder has
// real work. Made once in the temporary folder and kept for later runs.
std::string PhotoFolder();

inline constexpr int kPhotoWidth = 6000;
inline constexpr int kPhotoHeight = 4000;

}  // namespace mozaru::bench
