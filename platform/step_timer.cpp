/*
 * Runs a callback at a steady interval on the GLib main loop, merging stretches of idle ticks into
 * one long wait. OnSource calls OnTimeout, which runs the tick, asks how many quiet ones follow
 * and either keeps the repeating source or schedules another. At most one source is meant to be
 * pending, and source_ holds its id.
 */
#include "platform/step_timer.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "platform/guarded.h"

namespace mozaru::platform {
namespace {

constexpr int kTickPriority = G_PRIORITY_DEFAULT + 10;

}  // namespace

// At least 1 ms, since Hurry divides by the interval.
StepTimer::StepTimer(unsigned interval_ms, std::function<bool(int)> tick,
                     std::function<int()> quiet)
    : interval_ms_(std::max(interval_ms, 1u)),
      tick_(std::move(tick)),
      quiet_(std::move(quiet)) {
  Schedule(interval_ms_);
}

StepTimer::~StepTimer() { Stop(); }

void StepTimer::Stop() {
  stopped_ = true;
  RemoveSource();
}

// Clears the id as it removes the source, so a second call does nothing.
void StepTimer::RemoveSource() {
  if (source_ != 0) g_source_remove(std::exchange(source_, 0));
}

void StepTimer::Schedule(uint64_t delay_ms) {
  source_ = g_timeout_add_full(
      kTickPriority,
      static_cast<unsigned>(std::min<uint64_t>(delay_ms, G_MAXUINT)),
      &StepTimer::OnSource, this, nullptr);
}

int StepTimer::OnSource(void* self) {
  auto* timer = static_cast<StepTimer*>(self);
  const unsigned source = timer->source_;
  bool again = false;
  Guarded([&] { again = timer->OnTimeout(); });
  // A tick that ends this source may have scheduled the next one already.
  if (!again && timer->source_ == source) timer->source_ = 0;
  return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void StepTimer::Hurry() {
  if (stopped_ || waiting_ == 0) return;
  // Microseconds to milliseconds. With a 50 ms interval and 10 quiet ticks, a call after 230 ms
  // records 4 as passed.
  const int64_t elapsed_ms = (g_get_monotonic_time() - wait_start_) / 1000;
  passed_ =
      static_cast<int>(std::min<int64_t>(elapsed_ms / interval_ms_, waiting_));
  waiting_ = 0;
  RemoveSource();
  Schedule(interval_ms_);
}

bool StepTimer::OnTimeout() {
  const bool was_waiting = waiting_ > 0 || passed_ > 0;
  // Both are reset before the tick runs, so Hurry called from inside it finds no wait to end.
  const int passed = std::exchange(passed_, 0) + std::exchange(waiting_, 0);
  if (!tick_(passed) || stopped_) return false;
  const int quiet = quiet_();
  if (quiet > 0) {
    // This source ends when this returns false; the long wait is another.
    waiting_ = quiet;
    wait_start_ = g_get_monotonic_time();
    // One interval more than the quiet ticks: 3 of them at 50 ms wait 200 ms, and the fourth tick
    // gets the 3.
    Schedule(uint64_t{interval_ms_} * static_cast<uint64_t>(quiet + 1));
    return false;
  }
  // The source that just fired may have the long delay, so a new one restores the normal interval.
  if (was_waiting) {
    Schedule(interval_ms_);
    return false;
  }
  return true;
}

}  // namespace mozaru::platform
