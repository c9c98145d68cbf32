/*
 * Polls against one fixed deadline and tests the condition before the clock, so even a zero
 * timeout gets one check.
 */
#include "tests/support/wait.h"

#include "tests/support/internal.h"

namespace mozaru::e2e {

using std::chrono::milliseconds;

bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    SleepAtMost(milliseconds(10), deadline);
  }
}

}  // namespace mozaru::e2e
