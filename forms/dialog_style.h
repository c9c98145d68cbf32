#pragma once

#include <string>

#include "base/result.h"

namespace mozaru {

// Puts the style sheet `css` over the theme for every window of the
// screen. A sheet that GTK refuses leaves the theme as it was, and the
// error says what GTK found wrong; the windows work either way, so the
// caller only tells about it.
Status AddDialogStyle(const std::string& css);

}  // namespace mozaru
