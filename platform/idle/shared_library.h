#pragma once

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

  // The library's function or variable `name`, as the pointer it is
  // assigned to; null where it is missing, which makes ok() false.
  class Symbol {
   public:
    explicit Symbol(void* address) : address_(address) {}
    template <typename T>
    operator T*() const {  // NOLINT: converts to the entry's own type
      return reinterpret_cast<T*>(address_);
    }

   private:
    void* address_;
  };
  Symbol Find(const char* name) { return Symbol(Address(name)); }

  bool ok() const { return ok_; }

 private:
  void* Address(const char* name);

  void* handle_;
  bool ok_;
};

}  // namespace mozaru::platform::idle
