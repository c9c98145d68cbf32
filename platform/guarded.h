#pragma once

#include <functional>

namespace mozaru::platform {

// Sets what the program does with an exception thrown through a callback of
// GLib's, GDK's or Xlib's C code, through which nothing may be thrown.
// `handler` runs inside the catch block, so `throw;` in it rethrows the
// exception. Without a handler the exception's message is printed and the
// program aborts: it cannot go on from the middle of a callback.
void SetCallbackErrorHandler(std::function<void()> handler);

// Hands the exception being caught to the handler; call it only from a
// catch block.
void HandleCallbackError() noexcept;

// Runs `call` from a callback of C code, handing what it throws to the
// handler above.
template <typename Call>
void Guarded(Call&& call) {
  try {
    call();
  } catch (...) {
    HandleCallbackError();
  }
}

}  // namespace mozaru::platform
