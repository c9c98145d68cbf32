/*
 * Decodes text through lookup tables that the setters fill beforehand. Decode tries each byte as a
 * single character before it tries a pair.
 */
#include "base/cp932.h"

namespace mozaru {

Cp932Table::Cp932Table() : pairs_(0x10000, 0) {}

void Cp932Table::SetSingle(uint8_t byte, char16_t unit) {
  single_[byte] = unit;
  is_single_[byte] = true;
}

void Cp932Table::SetPair(uint8_t lead, uint8_t trail, char16_t unit) {
  pairs_[lead << 8 | trail] = unit;
}

char16_t* Cp932Table::Decode(std::string_view text, char16_t* out) const {
  // Unsigned, because a negative char would index outside the tables.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    if (is_single_[b]) {
      *out++ = single_[b];
      ++p;
    } else if (const char16_t unit = end - p >= 2 ? pairs_[b << 8 | p[1]] : 0;
               unit != 0) {
      *out++ = unit;
      // Reached only with two bytes left, so p stays within end.
      p += 2;
    } else {
      *out++ = u'\uFFFD';
      ++p;
    }
  }
  return out;
}

}  // namespace mozaru
