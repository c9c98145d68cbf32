#pragma once

#include <glibmm/exceptionhandler.h>

namespace mozaru::platform {

// Runs `call` from a callback of GLib's, GDK's or Xlib's C code, through which
// nothing may be thrown: the program's exception handlers get what it
// throws, as they get what a glibmm callback throws.
template <typename Call>
void Guarded(Call&& call) {
  try {
    call();
  } catch (...) {
    Glib::exception_handlers_invoke();
  }
}

}  // namespace mozaru::platform
