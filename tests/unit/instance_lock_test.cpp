// The lock that keeps a second saver off a display where one runs.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mozaru::platform {
namespace {

namespace fs = std::filesystem;
using State = InstanceLock::State;

// Checks InstanceLock against real files, with a fresh temporary folder for each test. SetUp saves
// two XDG variables and points them into that folder, and TearDown puts the old values back, so
// the user's own lock plays no part. A test builds a lock from a display name and reads its state
// and path. The lock lasts as long as its object: a named one holds it to the end of its scope, a
// temporary lets go at the end of its statement.
class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array. It makes the
    // folder with mode 0700, private enough to serve as the runtime folder.
    char pattern[] = "/tmp/mozaru-lock-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      const char* old = getenv(name);
      // Copied, because a later setenv may invalidate getenv's pointer. nullopt keeps an unset
      // variable apart from an empty one, so that TearDown can unset it again.
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old)
                                               : std::nullopt);
    }
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    cache_ = folder_ / "cache";
    setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(folder_);
  }

  fs::path folder_;
  fs::path cache_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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

// The lock belongs to the X server, whichever way DISPLAY names it: a
// saver started with ":8" and one started with "unix:8.0" would otherwise
// both run on the same screen.
TEST_F(InstanceLockTest, OneLockPerXServerWhateverItsSpelling) {
  // Zeroed and one byte longer than gethostname is told, since a truncated name may come back
  // without its terminator.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string own_host = std::string(host) + ":8";
  const InstanceLock held("localhost/unix:8.0");
  ASSERT_EQ(held.state(), State::kHeld);
  for (const std::string& same :
       std::vector<std::string>{":8", ":8.0", ":8.1", "unix:8", "unix:8.0",
                                "localhost:8", "/tmp/.X11-unix/X8", own_host}) {
    EXPECT_EQ(InstanceLock(same).state(), State::kHeldByOther) << same;
  }
  // ":80" begins like ":8", so a comparison by prefix would fail here, and a bare "8" has no colon
  // to mark it as an X display.
  for (const char* other :
       {":80", ":9", "unix:9.0", "otherhost:8", "wayland-8", "8"}) {
    EXPECT_EQ(InstanceLock(other).state(), State::kHeld) << other;
  }
}

TEST_F(InstanceLockTest, KilledHolderLeavesNoStaleLock) {
  // The child reports through this pipe once it has tried the lock; without that wait the parent
  // could get there first.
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
  // With the parent's copy of the write end closed, read returns 0 if the child dies early instead
  // of blocking for good.
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  EXPECT_EQ(state, 'y');
  EXPECT_EQ(InstanceLock(":7").state(), State::kHeldByOther);
  kill(child, SIGKILL);
  // SIGKILL runs no destructor, so the lock must go with the process. Waiting makes sure the child
  // has ended before the next attempt.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(InstanceLock(":7").state(), State::kHeld);
}

TEST_F(InstanceLockTest, DisplayNameStaysInsideTheFolder) {
  // Slashes kept as they are would give the lock another parent folder.
  const InstanceLock lock("/run/user/1000/../wayland-0");
  EXPECT_EQ(lock.state(), State::kHeld);
  EXPECT_EQ(fs::path(lock.path()).parent_path(), folder_);
}

// The runtime folder serves only when it is the user's alone, as the base
// directory rules make it; any other goes unused, and the lock goes to the
// user's cache instead, never unlocked.
TEST_F(InstanceLockTest, RuntimeFolderOnlyWhenItIsTheUsersAlone) {
  const fs::path runtime = folder_ / "runtime";
  const fs::path private_folder = folder_ / "private";
  ASSERT_EQ(mkdir(private_folder.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::function<void()> make;  // puts something at `runtime`, or not
    // True if the lock belongs in `runtime`, false if it belongs in the cache.
    bool used;
  };
  const auto folder_with_mode = [&](mode_t mode) {
    return [&, mode] {
      ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
      // mkdir's mode is cut by the umask: under 022, 0777 would become 0755. chmod sets it
      // exactly.
      ASSERT_EQ(chmod(runtime.c_str(), mode), 0);
    };
  };
  std::vector<Case> cases = {
      {"private", folder_with_mode(0700), true},
      {"others may look in", folder_with_mode(0755), false},
      {"others may write", folder_with_mode(0777), false},
      {"a link to a private folder",
       [&] { fs::create_directory_symlink(private_folder, runtime); }, false},
      {"missing", [] {}, false},
  };
  // Only root can be counted on to give a folder away, so other users skip this case.
  if (geteuid() == 0) {
    cases.push_back({"someone else's",
                     [&] {
                       folder_with_mode(0700)();
                       ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
                     },
                     false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself, not the folder it points to, so `private_folder` outlasts the link
    // case.
    fs::remove_all(runtime);
    c.make();
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const InstanceLock first(":3");
    EXPECT_EQ(first.state(), State::kHeld);
    EXPECT_EQ(InstanceLock(":3").state(), State::kHeldByOther);
    EXPECT_EQ(fs::path(first.path()).parent_path(),
              c.used ? runtime : cache_ / "mozaru-saver");
    EXPECT_TRUE(fs::is_empty(private_folder));
  }
  unsetenv("XDG_RUNTIME_DIR");
  const InstanceLock unset(":3");
  EXPECT_EQ(unset.state(), State::kHeld);
  EXPECT_EQ(fs::path(unset.path()).parent_path(), cache_ / "mozaru-saver");
}

// A link or a folder that others may write, planted where the lock goes,
// is never followed or used: there is then no lock, and the saver does not
// start, rather than start beside another.
TEST_F(InstanceLockTest, PlantedLinksAreNeverFollowed) {
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path elsewhere = folder_ / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const fs::path ours = cache_ / "mozaru-saver";
  fs::create_directories(cache_);
  const std::function<void()> plants[] = {
      [&] { fs::create_directory_symlink(elsewhere, ours); },
      [&] {
        ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
        // Taken only to learn the lock file's path, which is then replaced by a link to a target
        // that does not exist.
        const InstanceLock probe(":4");
        ASSERT_EQ(probe.state(), State::kHeld);
        const fs::path file = probe.path();
        fs::remove(file);
        fs::create_symlink(elsewhere / "target", file);
      },
      [&] {
        ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
        ASSERT_EQ(chmod(ours.c_str(), 0777), 0);
      },
  };
  for (const auto& plant : plants) {
    fs::remove_all(ours);
    plant();
    EXPECT_EQ(InstanceLock(":4").state(), State::kUnavailable);
    // Following either link to create a lock file would leave something in here.
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

}  // namespace
}  // namespace mozaru::platform
