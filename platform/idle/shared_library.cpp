/*
 * Opens a library with dlopen and looks up its symbols by name; one missing symbol turns ok()
 * false for good.
 */
#include "platform/idle/shared_library.h"

#include <dlfcn.h>

namespace mozaru::platform::idle {

SharedLibrary::SharedLibrary(const char* soname)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), ok_(handle_ != nullptr) {}

void* SharedLibrary::Address(const char* name) {
  if (!handle_) return nullptr;
  void* address = dlsym(handle_, name);
  if (!address) ok_ = false;
  return address;
}

}  // namespace mozaru::platform::idle
