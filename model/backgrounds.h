#pragma once

#include <string>

namespace mozaru {

// The background pictures in the data folder: kabe0.jpg to kabe3.jpg. Each
// puzzle draws one of them; the installer copies all of them.
inline constexpr int kBackgroundCount = 4;

inline std::string BackgroundName(int n) {
  return "kabe" + std::to_string(n) + ".jpg";
}

}  // namespace mozaru
