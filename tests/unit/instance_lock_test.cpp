// The lock that keeps a second saver off a display where one runs.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace mozaru::platform {
namespace {

namespace fs = std::filesystem;
using State = InstanceLock::State;

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mozaru-lock-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    const char* old = getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) old_runtime_ = old;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (old_runtime_) {
      setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(folder_);
  }

  fs::path folder_;
  std::optional<std::string> old_runtime_;
};

TEST_F(InstanceLockTest, OneHolderPerDisplay) {
  {
    const InstanceLock first(":5");
    EXPECT_EQ(first.state(), State::kHeld);
    EXPECT_EQ(fs::path(first.path()).parent_path(), folder_);
    EXPECT_EQ(InstanceLock(":5").state(), State::kHeldByOther);
    EXPECT_EQ(InstanceLock(":6").state(), State::kHeld);
    EXPECT_EQ(InstanceLock("wayland-1").state(), State::kHeld);
  }
  EXPECT_EQ(InstanceLock(":5").state(), State::kHeld) << "released";
}

TEST_F(InstanceLockTest, KilledHolderLeavesNoStaleLock) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const InstanceLock held(":7");
    const char state = held.state() == State::kHeld ? 'y' : 'n';
    if (write(ready[1], &state, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  EXPECT_EQ(state, 'y');
  EXPECT_EQ(InstanceLock(":7").state(), State::kHeldByOther);
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(InstanceLock(":7").state(), State::kHeld);
}

TEST_F(InstanceLockTest, DisplayNameStaysInsideTheFolder) {
  const InstanceLock lock("/run/user/1000/../wayland-0");
  EXPECT_EQ(lock.state(), State::kHeld);
  EXPECT_EQ(fs::path(lock.path()).parent_path(), folder_);
}

}  // namespace
}  // namespace mozaru::platform
