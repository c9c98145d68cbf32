/*
 * Steps a 64-bit state and scrambles its old value into 32 bits; seeding and Draw both advance it
 * through Next.
 */
#include "model/generator.h"

#include <chrono>

#include "base/check.h"

namespace mozaru {

Generator::Generator(uint64_t seed, uint64_t stream)
    : increment_((stream << 1u) | 1u) {
  Next();
  state_ += seed;
  Next();
}

uint32_t Generator::Next() {
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + increment_;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rotation = static_cast<uint32_t>(old >> 59u);
  // The mask makes the left shift 0 instead of an undefined 32 when rotation is 0.
  return (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
}

int Generator::Draw(int n) {
  MOZARU_CHECK(n >= 1);
  const auto bound = static_cast<uint32_t>(n);
  // Values below this threshold would make the low residues more likely.
  const uint32_t threshold = (0u - bound) % bound;
  // For n = 10 the threshold is 6: draws of 0 to 5 are repeated, which leaves 4294967290 values, a
  // multiple of 10.
  for (;;) {
    const uint32_t r = Next();
    if (r >= threshold) return static_cast<int>(r % bound);
  }
}

uint64_t SeedFromClock() {
  return static_cast<uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace mozaru
