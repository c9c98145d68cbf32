#include "platform/wakeup.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

namespace mozaru::platform {
namespace {

// Wakes from another thread run the callback on the loop's thread once
// each, one a dispatch of the loop.
TEST(WakeupTest, RunsOnceForEachWakeFromAnyThread) {
  const std::thread::id loop_thread = std::this_thread::get_id();
  int runs = 0;
  bool on_loop_thread = true;
  Wakeup wakeup([&] {
    ++runs;
    on_loop_thread =
        on_loop_thread && std::this_thread::get_id() == loop_thread;
  });
  std::thread([&] {
    for (int i = 0; i < 3; ++i) wakeup.Wake();
  }).join();
  for (int i = 0; i < 3; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(runs, i + 1);
  }
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runs, 3) << "more runs than wakes";
  EXPECT_TRUE(on_loop_thread);
}

}  // namespace
}  // namespace mozaru::platform
