#include "platform/cp932_table.h"

#include <iconv.h>

namespace mozaru::platform {
namespace {

// The one UTF-16 code unit that `bytes` make as a whole, or 0 when they are
// no single character (U+0000 comes only from the byte 0).
char16_t Convert(iconv_t cd, const char* bytes, size_t size) {
  char out[8];
  char* in = const_cast<char*>(bytes);
  size_t in_left = size;
  char* dst = out;
  size_t dst_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &in_left, &dst, &dst_left) == static_cast<size_t>(-1) ||
      in_left != 0 || dst - out != 2) {
    return 0;
  }
  return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                               (static_cast<unsigned char>(out[1]) << 8));
}

// Asking iconv for every byte and pair once, rather than converting each
// line, keeps its two conversion steps per call out of the reading of a
// large file, where they dominated, while every byte sequence still maps
// exactly as iconv maps it.
Cp932Table Fill() {
  Cp932Table table;
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (int b = 0; b < 0x80; ++b) {
      table.SetSingle(static_cast<uint8_t>(b), static_cast<char16_t>(b));
    }
    return table;
  }
  for (int b = 0; b < 256; ++b) {
    const char byte[1] = {static_cast<char>(b)};
    if (const char16_t unit = Convert(cd, byte, 1); unit != 0 || b == 0) {
      table.SetSingle(static_cast<uint8_t>(b), unit);
    }
  }
  for (int lead = 0; lead < 256; ++lead) {
    if (table.IsSingle(static_cast<uint8_t>(lead))) continue;
    for (int trail = 0; trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      table.SetPair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail),
                    Convert(cd, pair, 2));
    }
  }
  iconv_close(cd);
  return table;
}

}  // namespace

const Cp932Table& Cp932FromIconv() {
  static const Cp932Table table = Fill();
  return table;
}

}  // namespace mozaru::platform
