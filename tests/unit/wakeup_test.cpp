#include "platform/wakeup.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>

namespace mozaru::platform {
namespace {

// Wakes from another thread run the callback on the loop's thread once
// each, one a dispatch of the loop.
TEST(WakeupTest, RunsOnceForEachWakeFromAnyThread) {
  const std::thread::id loop_thread = std::this_thread::get_id();
  int runs = 0;
  bool on_loop_thread = true;
  Result<std::unique_ptr<Wakeup>> wakeup = Wakeup::Create([&] {
    ++runs;
    on_loop_thread =
        on_loop_thread && std::this_thread::get_id() == loop_thread;
  });
  ASSERT_TRUE(wakeup.ok()) << wakeup.message();
  std::thread([&] {
    for (int i = 0; i < 3; ++i) (*wakeup)->Wake();
  }).join();
  for (int i = 0; i < 3; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(runs, i + 1);
  }
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runs, 3) << "more runs than wakes";
  EXPECT_TRUE(on_loop_thread);
}

// With no file descriptor left the wakeup says so, with the system's error,
// rather than throwing out of the window's start.
TEST(WakeupTest, NoDescriptorLeftIsAnError) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The lowest free descriptor: a limit there leaves none.
  const int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  Result<std::unique_ptr<Wakeup>> wakeup = Wakeup::Create([] {});
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_FALSE(wakeup.ok());
  EXPECT_EQ(wakeup.error().code, EMFILE);
  EXPECT_NE(wakeup.message().find("event counter"), std::string::npos)
      << wakeup.message();
}

}  // namespace
}  // namespace mozaru::platform
