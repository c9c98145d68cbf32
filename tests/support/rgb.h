// A colour as the tests compare it: 8 bits a channel.
#ifndef MOZARU_TESTS_SUPPORT_RGB_H_
#define MOZARU_TESTS_SUPPORT_RGB_H_

#include <cstdint>

namespace mozaru::e2e {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_RGB_H_
