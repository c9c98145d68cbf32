#pragma once

#include <string>

namespace mozaru::platform {

// Keeps a second saver from starting on a display where one already runs.
// The lock is an flock on a file named after the display, so the kernel
// drops it when the holder dies in any way: a saver that was killed never
// leaves a stale lock behind.
class InstanceLock {
 public:
  enum class State {
    kHeld,         // this process holds the lock now
    kHeldByOther,  // another running process holds it
    kUnavailable,  // no lock file could be made; nothing is locked
  };

  // Tries once, without waiting. The file lies in `$XDG_RUNTIME_DIR` when
  // that is a folder of this user's with the mode 0700, else in the folder
  // mozaru-saver of the user's cache (`$XDG_CACHE_HOME`, or ~/.cache),
  // which must be this user's and writable by nobody else. No link is
  // followed, neither at the folder nor at the file. `display` is the
  // display's name (":0", "wayland-1"); every name of one X server of this
  // machine (":0.0", "unix:0", "localhost/unix:0") takes the same lock, and
  // characters that do not belong in a file name are replaced.
  explicit InstanceLock(const std::string& display);
  // Releases the lock; the file stays, as removing it would race with the
  // next saver that opened it already.
  ~InstanceLock();

  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }
  // The lock file's path; empty when none could be chosen.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  State state_ = State::kUnavailable;
  std::string path_;
};

}  // namespace mozaru::platform
