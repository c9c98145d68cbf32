#include "platform/step_timer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace mozaru::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr unsigned kInterval = 20;

// Runs the default main context until `done`, for `limit` at most.
bool RunUntil(const std::function<bool()>& done, milliseconds limit) {
  bool timed_out = false;
  const guint alarm = g_timeout_add(
      static_cast<unsigned>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(alarm);
  return done();
}

// The ticks that change nothing are waited out in one go and handed to the
// tick that ends the wait, which comes no earlier than their time; a tick
// that returns false is the last.
TEST(StepTimerTest, QuietTicksPassInOneWait) {
  std::vector<int> passed;
  std::vector<Clock::time_point> times;
  StepTimer timer(
      kInterval,
      [&](int quiet_passed) {
        passed.push_back(quiet_passed);
        times.push_back(Clock::now());
        return passed.size() < 5;
      },
      // After the second tick, the next three change nothing.
      [&] { return passed.size() == 2 ? 3 : 0; });
  ASSERT_TRUE(
      RunUntil([&] { return passed.size() == 5; }, milliseconds(20000)));
  EXPECT_EQ(passed, (std::vector<int>{0, 0, 3, 0, 0}));
  // Four intervals from the second tick to the third: the three quiet
  // ticks' and its own.
  EXPECT_GE(times[2] - times[1], milliseconds(4 * kInterval));
  RunUntil([] { return false; }, milliseconds(5 * kInterval));
  EXPECT_EQ(passed.size(), 5u);
}

// A hurried wait ends with a tick one interval later that carries the
// quiet ticks whose time had come; what is left of the pause is waited out
// again.
TEST(StepTimerTest, HurryEndsALongWait) {
  std::vector<int> passed;
  int pause = 0;  // quiet ticks to come
  StepTimer timer(
      kInterval,
      [&](int quiet_passed) {
        passed.push_back(quiet_passed);
        pause -= quiet_passed;
        if (pause > 0) --pause;
        return true;
      },
      [&] {
        // After the first tick a pause of 1,000 ticks: 20 s.
        if (passed.size() == 1 && pause == 0) pause = 1000;
        return pause;
      });
  ASSERT_TRUE(
      RunUntil([&] { return passed.size() == 1; }, milliseconds(20000)));
  g_timeout_add(
      5 * kInterval,
      [](gpointer self) -> gboolean {
        static_cast<StepTimer*>(self)->Hurry();
        return G_SOURCE_REMOVE;
      },
      &timer);
  ASSERT_TRUE(RunUntil([&] { return passed.size() == 2; }, milliseconds(10000)))
      << "the long wait was not cut short";
  EXPECT_GE(passed[1], 5);
  EXPECT_LE(passed[1], 1000);
  EXPECT_GT(pause, 0);
  RunUntil([] { return false; }, milliseconds(5 * kInterval));
  EXPECT_EQ(passed.size(), 2u) << "the rest of the pause was not waited out";
}

// Work that waits at the window system's priority (its events, a
// termination signal) is served before a tick that is due, for as long as
// there is such work: the tick never runs ahead of pending input.
TEST(StepTimerTest, WaitingEventsRunBeforeATick) {
  int ticks = 0;
  StepTimer timer(
      kInterval,
      [&](int /*quiet_passed*/) {
        ++ticks;
        return true;
      },
      [] { return 0; });
  // Stands for a stream of input events: ready again at every turn of the
  // loop, for five intervals.
  struct Stream {
    Clock::time_point end;
    const int* ticks;
    int ticks_meanwhile = -1;
  } stream{Clock::now() + milliseconds(5 * kInterval), &ticks};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* events = static_cast<Stream*>(data);
        if (Clock::now() < events->end) return G_SOURCE_CONTINUE;
        events->ticks_meanwhile = *events->ticks;
        return G_SOURCE_REMOVE;
      },
      &stream, nullptr);
  ASSERT_TRUE(RunUntil([&] { return ticks > 0; }, milliseconds(20000)));
  EXPECT_EQ(stream.ticks_meanwhile, 0);
}

}  // namespace
}  // namespace mozaru::platform
