// Waiting for a state instead of sleeping for a guessed time.
#ifndef MOZARU_TESTS_SUPPORT_WAIT_H_
#define MOZARU_TESTS_SUPPORT_WAIT_H_

#include <chrono>
#include <functional>

namespace mozaru::e2e {

// Polls condition about every 10 ms until it holds or the timeout passes;
// returns its last result. The condition is checked at least once.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_WAIT_H_
