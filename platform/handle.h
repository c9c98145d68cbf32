#pragma once

#include <utility>

namespace mozaru::platform {

// Owns one reference to a reference-counted handle of a C library (a cairo
// surface, a Pango layout): `reference` adds one and returns the handle,
// `release` gives one back. Copies share the handle, as the library's own
// references do; a moved-from handle is empty.
template <typename T, auto reference, auto release>
class Handle {
 public:
  Handle() = default;
  ~Handle() { reset(); }
  Handle(const Handle& other) : handle_(Referenced(other.handle_)) {}
  Handle(Handle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(const Handle& other) {
    if (this != &other) Handle(other).swap(*this);
    return *this;
  }
  Handle& operator=(Handle&& other) noexcept {
    Handle(std::move(other)).swap(*this);
    return *this;
  }

  // Takes over the reference the caller holds, such as what a create
  // function of the library returns.
  static Handle Adopt(T* handle) {
    Handle owner;
    owner.handle_ = handle;
    return owner;
  }

  T* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr) release(std::exchange(handle_, nullptr));
  }
  void swap(Handle& other) noexcept { std::swap(handle_, other.handle_); }

  friend bool operator==(const Handle& a, const Handle& b) {
    return a.handle_ == b.handle_;
  }

 private:
  static T* Referenced(T* handle) {
    return handle == nullptr ? nullptr : static_cast<T*>(reference(handle));
  }

  T* handle_ = nullptr;
};

}  // namespace mozaru::platform
