#pragma once

#include <array>

#include "model/idiom.h"

namespace mozaru {

inline constexpr int kBuiltInIdiomCount = 150;

// The saver's own dictionary, constant for the whole run and ready before
// the first puzzle is chosen.
const std::array<IdiomView, kBuiltInIdiomCount>& BuiltInIdioms();

}  // namespace mozaru
