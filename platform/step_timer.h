#pragma once

#include <cstdint>
#include <functional>

namespace mozaru::platform {

// The step timer of a window that shows the saver form: a tick every
// interval, except through ticks that change nothing on the screen (the
// pause after a solved display). After each tick `quiet` says how many of
// the next ticks are such; the timer then sleeps through them in one wait
// rather than waking the program once a tick, and hands their number to the
// tick that ends the wait, which runs them first. Every tick keeps its time.
//
// A tick runs below the priority of the window system's events, the
// termination signals and anything else at GLib's default priority: input
// that waits when a tick is due is served first (a click may end the saver
// before the tick's work), without the tick running the main loop itself.
class StepTimer {
 public:
  // `tick` gets the number of quiet ticks that passed before it and returns
  // false to stop the timer.
  StepTimer(unsigned interval_ms, std::function<bool(int quiet_passed)> tick,
            std::function<int()> quiet);
  ~StepTimer();
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

  void Stop();
  // Ends a long wait early, for something that wants the next tick soon:
  // the next tick comes one interval from now, with the quiet ticks that
  // have passed so far.
  void Hurry();

 private:
  static int OnSource(void* self);
  bool OnTimeout();
  void Schedule(uint64_t delay_ms);
  void RemoveSource();

  unsigned interval_ms_;
  std::function<bool(int)> tick_;
  std::function<int()> quiet_;
  unsigned source_ = 0;     // the GLib timeout that runs the next tick
  int waiting_ = 0;         // quiet ticks the current wait covers
  int passed_ = 0;          // quiet ticks passed before the next tick
  int64_t wait_start_ = 0;  // g_get_monotonic_time() when the wait began
  bool stopped_ = false;
};

}  // namespace mozaru::platform
