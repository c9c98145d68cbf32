#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mozaru {

// Code page 932 as tables: what each single byte and each lead and trail
// byte pair decode to, filled once by the platform from the system's
// converter and handed to the parser, so that a line costs one lookup per
// character. The code page is stateless and each character is one byte or a
// lead byte and a trail byte, so the tables hold all of it.
class Cp932Table {
 public:
  Cp932Table();

  // `byte` is a character of its own, `unit` (which is 0 only for byte 0).
  void SetSingle(uint8_t byte, char16_t unit);
  bool IsSingle(uint8_t byte) const { return is_single_[byte]; }
  // The pair of a lead byte that is no single character and a trail byte
  // decodes to `unit`; 0 leaves the pair no character.
  void SetPair(uint8_t lead, uint8_t trail, char16_t unit);

  // Decodes `text` into `out`, which has room for a code unit a byte, and
  // returns the end of what it wrote. A byte that starts no character becomes
  // U+FFFD on its own, so that a stray lead byte does not swallow the
  // character after it.
  char16_t* Decode(std::string_view text, char16_t* out) const;

 private:
  std::array<char16_t, 256> single_{};
  std::array<bool, 256> is_single_{};
  std::vector<char16_t> pairs_;  // by lead << 8 | trail; 0: no character
};

}  // namespace mozaru
