#include "model/preview_handle.h"

#include <charconv>

namespace mozaru {

std::optional<int32_t> ParsePreviewHandle(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars reads a '-' of its own, which after the '+' would be a
    // second sign.
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty() || text.front() == '+') return std::nullopt;
  int32_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace mozaru
