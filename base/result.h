#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mozaru {

// Why something failed: a message for people and, where the failure came
// from the system, the error number it gave, so that callers can tell a
// missing file from an unreadable one without parsing the message.
struct Error {
  std::string message;
  int code = 0;  // an errno value, or 0
};

// Success, or an error that says why not. Functions at the edges (files,
// pictures, the installer) return this rather than throwing or handing back
// a bare string whose meaning depends on the caller.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }
  const std::string& message() const { return error_.message; }

 private:
  Error error_;
  bool ok_ = true;
};

// A value, or an error that says why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }
  const std::string& message() const { return error().message; }
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace mozaru

// Hands a failed Status or Result on to the caller: the enclosing function
// returns the same Error (as its own Status or Result) when `expr` failed,
// and goes on otherwise. It saves the three lines of "if it failed, say so"
// that every step of a sequence would need.
#define MOZARU_TRY(expr)                                          \
  do {                                                            \
    auto&& mozaru_try_outcome_ = (expr);                          \
    if (!mozaru_try_outcome_) return mozaru_try_outcome_.error(); \
  } while (false)

// Takes the value of the Result `expr` into `lhs` (a new variable such as
// `auto text` or one that exists), or returns its Error from the enclosing
// function as MOZARU_TRY does.
#define MOZARU_TRY_ASSIGN(lhs, expr) \
  MOZARU_TRY_ASSIGN_(MOZARU_TRY_NAME_(__LINE__), lhs, expr)
#define MOZARU_TRY_ASSIGN_(outcome, lhs, expr) \
  auto outcome = (expr);                       \
  if (!outcome) return outcome.error();        \
  lhs = std::move(*outcome)
#define MOZARU_TRY_NAME_(line) MOZARU_TRY_JOIN_(mozaru_try_value_, line)
#define MOZARU_TRY_JOIN_(a, b) a##b
