// What the harness's own files share and the tests do not see: failures,
// deadlines, file descriptors, and a trap for Xlib errors.
#ifndef MOZARU_TESTS_SUPPORT_INTERNAL_H_
#define MOZARU_TESTS_SUPPORT_INTERNAL_H_

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace mozaru::e2e {

using Clock = std::chrono::steady_clock;

// Throws std::runtime_error; GoogleTest reports it as the test's failure.
[[noreturn]] void Fail(const std::string& what);
std::string Hex(unsigned long value);
// Sleeps for step, or less when the deadline comes sooner.
void SleepAtMost(std::chrono::milliseconds step, Clock::time_point deadline);
// Closes fd unless it is -1, then sets it to -1.
void CloseFd(int& fd);

::Window Root(::Display* display);
// value (0 to 255) placed in the bits of a visual's colour mask.
unsigned long PixelOf(unsigned long value, unsigned long mask);
// The number of the lowest bit set in mask.
int MaskShift(unsigned long mask);

// Passes over the errors of requests made outside an ErrorTrap, reporting
// them on stderr, instead of ending the test process as Xlib's default
// handler does.
int HandleXError(::Display* display, XErrorEvent* event);

// Collects the errors of the requests made while it lives, so that a window
// vanishing under a query is an answer rather than the end of the test
// process (Xlib's default handler exits).
class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // The first error's code, 0 when every request succeeded.
  int Finish();
  std::string Describe() const;

 private:
  friend int HandleXError(::Display* display, XErrorEvent* event);

  ::Display* display_;
  ErrorTrap* previous_;
  XErrorHandler previous_handler_;
  bool finished_ = false;
  int error_code_ = 0;
  int request_code_ = 0;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_INTERNAL_H_
