#pragma once

#include <string>

// The idle launcher loads each idle source's libraries only when it chooses
// that source, so that a session pays in memory only for what it uses: no
// Xlib under Wayland, no GIO in a session without a bus.
namespace mozaru::platform::idle {

class SharedLibrary {
 public:
  // Loads the library of that soname; ok() says whether it was found. It
  // stays loaded for the rest of the program.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Sets `entry` to the library's function or variable `name`; a missing
  // one makes ok() false.
  template <typename T>
  void Find(T*& entry, const char* name) {
    entry = reinterpret_cast<T*>(Address(name));
  }

  bool ok() const { return error_.empty(); }
  // Why the library cannot be used, for a message.
  const std::string& error() const { return error_; }

 private:
  void* Address(const char* name);

  void* handle_;
  std::string error_;
};

}  // namespace mozaru::platform::idle
