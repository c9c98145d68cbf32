#pragma once

#include <functional>

#include "base/result.h"

namespace mozaru::platform {

// Runs `call` on a thread of its own and waits at most `ms` milliseconds
// for it: for library calls that can wait without end on a peer that takes
// a connection and never answers (XOpenDisplay has no timeout). Returns its
// result, or an error when it did not end in time; it is then left to end
// alone, `late` gets what it returns if it ever does, and the error says
// how long it was waited for.
Result<void*> CallWithin(unsigned ms, std::function<void*()> call,
                         std::function<void(void*)> late);

}  // namespace mozaru::platform
