#pragma once

#include <array>
#include <cstdint>

#include "saver/board/layout.h"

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

// Each board column's colour: its tiles when coloured and both of its strips.
inline constexpr std::array<Rgb, kColumnCount> kColumnColours{
    {{255, 0, 0}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}}};

// Text on the reading strips, chosen to stand out on the column colour.
inline constexpr std::array<Rgb, kColumnCount> kReadingTextColours{
    {{255, 255, 255}, {0, 128, 128}, {192, 192, 192}, {128, 128, 0}}};

inline constexpr Rgb kMeaningTextColour = kBlack;

}  // namespace mozaru
