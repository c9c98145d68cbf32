/*
 * Holds a colour as three 8-bit channels, black unless set, and names three fixed colours.
 */
#pragma once

#include <cstdint>

namespace mozaru {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kLime{0, 255, 0};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

}  // namespace mozaru
