#pragma once

namespace mozaru::platform {

// The saver's icon in the desktop's icon theme (hicolor): the menu entry's,
// the MATE theme's and every window's.
inline constexpr char kIconName[] = "mozaru-saver";

}  // namespace mozaru::platform
