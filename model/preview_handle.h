#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mozaru {

// The preview host's window handle as the host writes it: a whole decimal
// number that fits 32 bits, with an optional sign. Anything else is refused.
std::optional<int32_t> ParsePreviewHandle(std::string_view text);

}  // namespace mozaru
