#pragma once

// Checks of what the code itself promises (an invariant, or what a caller
// must pass), as opposed to what the user or the system may get wrong,
// which comes back as an Error (base/result.h). A broken promise is a bug
// that no caller can handle, and carrying on would give a wrong picture or
// worse; so the check stays on in release builds, prints where it failed
// and aborts, which leaves a core file to look at.
#define MOZARU_CHECK(condition)       \
  ((condition) ? static_cast<void>(0) \
               : ::mozaru::CheckFailed(__FILE__, __LINE__, #condition))

namespace mozaru {

[[noreturn]] void CheckFailed(const char* file, int line,
                              const char* condition);

}  // namespace mozaru
