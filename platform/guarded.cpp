/*
 * Keeps the program's one callback error handler in a function-local static; HandleCallbackError()
 * runs it or, when none is set, reports the exception and aborts.
 */
#include "platform/guarded.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace mozaru::platform {
namespace {

std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void SetCallbackErrorHandler(std::function<void()> handler) {
  Handler() = std::move(handler);
}

void HandleCallbackError() noexcept {
  try {
    if (Handler()) {
      Handler()();
      return;
    }
    // Rethrown only to sort it by type below; what a handler throws lands there too and aborts.
    throw;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "unhandled exception in a callback: %s\n",
                 error.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled exception in a callback\n");
  }
  std::abort();
}

}  // namespace mozaru::platform
