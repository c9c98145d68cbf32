#pragma once

#include <cstdint>

namespace mozaru {

// The saver's one source of randomness: a PCG32 generator (XSH RR), so that a
// seed replays the same run on every platform and compiler. The saver seeds it
// once from the clock; tools and tests pass a seed.
class Generator {
 public:
  explicit Generator(uint64_t seed, uint64_t stream = kDefaultStream);

  // A uniform draw from 0 to n - 1; n below 1 fails a MOZARU_CHECK.
  // Rejection keeps it unbiased.
  int Draw(int n);

  uint32_t Next();

  static constexpr uint64_t kDefaultStream = 0x6d6f7a617275ULL;

 private:
  uint64_t state_ = 0;
  uint64_t increment_ = 0;
};

// A seed from the system clock, for the saver's one seeding.
uint64_t SeedFromClock();

}  // namespace mozaru
