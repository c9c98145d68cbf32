/*
 * Turns failures into exceptions, bounds sleeps by a deadline, packs colours into visual masks and
 * routes Xlib errors. Live traps form a stack headed by active_trap: each keeps the trap and
 * handler before it, and Finish puts both back, so nested traps must finish in reverse order.
 * HandleXError looks only at the innermost trap.
 */
#include "tests/support/internal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace mozaru::e2e {
namespace {

ErrorTrap* active_trap = nullptr;

}  // namespace

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("x_harness: " + what);
}

std::string Hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

void SleepAtMost(std::chrono::milliseconds step, Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return;
  std::this_thread::sleep_for(std::min<Clock::duration>(step, left));
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

::Window Root(::Display* display) { return DefaultRootWindow(display); }

int MaskShift(unsigned long mask) {
  int shift = 0;
  // The test for zero ends the loop for an empty mask, which gives 0; 0xff00 gives 8.
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

unsigned long PixelOf(unsigned long value, unsigned long mask) {
  const int shift = MaskShift(mask);
  // Scales to the mask's width, rounding to nearest: 128 under mask 0xf800 becomes (128 * 31 +
  // 127) / 255 = 16, shifted by 11 to 0x8000.
  return ((value * (mask >> shift) + 127) / 255) << shift;
}

ErrorTrap::ErrorTrap(::Display* display) : display_(display) {
  // Errors of earlier requests arrive here, while the previous handler is still in charge, and are
  // not blamed on this trap.
  XSync(display_, False);
  previous_handler_ = XSetErrorHandler(HandleXError);
  previous_ = active_trap;
  active_trap = this;
}

ErrorTrap::~ErrorTrap() {
  if (!finished_) Finish();
}

int ErrorTrap::Finish() {
  // Xlib sends requests without waiting, so their errors are known only after this round trip.
  XSync(display_, False);
  active_trap = previous_;
  XSetErrorHandler(previous_handler_);
  finished_ = true;
  return error_code_;
}

std::string ErrorTrap::Describe() const {
  if (error_code_ == 0) return "no error";
  char text[128];
  XGetErrorText(display_, error_code_, text, sizeof text);
  return std::string(text) + " (request " + std::to_string(request_code_) + ")";
}

int HandleXError(::Display* display, XErrorEvent* event) {
  if (active_trap != nullptr && active_trap->display_ == display) {
    if (active_trap->error_code_ == 0) {
      active_trap->error_code_ = event->error_code;
      active_trap->request_code_ = event->request_code;
    }
    return 0;
  }
  char text[128];
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr,
               "x_harness: ignored X error: %s (request %d, resource %s)\n",
               text, event->request_code, Hex(event->resourceid).c_str());
  return 0;
}

}  // namespace mozaru::e2e
