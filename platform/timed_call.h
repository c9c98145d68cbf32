#pragma once

#include <functional>

namespace mozaru::platform {

// Runs `call` on a thread of its own and waits at most `ms` milliseconds
// for it: for library calls that can wait without end on a peer that takes
// a connection and never answers (XOpenDisplay has no timeout). Returns its
// result, or null when it did not end in time; it is then left to end
// alone, and `late` gets what it returns if it ever does.
void* CallWithin(unsigned ms, std::function<void*()> call,
                 std::function<void(void*)> late);

}  // namespace mozaru::platform
