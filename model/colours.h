#pragma once

#include <array>
#include <cstdint>

#include "base/colour.h"
#include "model/layout.h"

namespace mozaru {

// Each board column's colour: its tiles when coloured and both of its strips.
inline constexpr std::array<Rgb, kColumnCount> kColumnColours{
    {{255, 0, 0}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}}};

// Text on the reading strips, chosen to stand out on the column colour.
inline constexpr std::array<Rgb, kColumnCount> kReadingTextColours{
    {{255, 255, 255}, {0, 128, 128}, {192, 192, 192}, {128, 128, 0}}};

inline constexpr Rgb kMeaningTextColour = kBlack;

}  // namespace mozaru
