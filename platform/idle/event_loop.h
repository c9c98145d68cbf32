#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

// The idle launcher sleeps in one GLib main loop between events: the idle
// source's, the lock's, its saver's end and a change of its settings. No
// toolkit is loaded. (SIGTERM ends it on the spot: platform/signals.h.)
namespace mozaru::platform::idle {

// Runs the default main context until Quit(); returns Quit()'s code.
int RunLoop();
void Quit(int code);

// Calls `handler` once after `ms` milliseconds; Start() replaces a timer
// that has not fired yet.
class Timer {
 public:
  Timer() = default;
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void Start(uint32_t ms, std::function<void()> handler);
  void Stop();

 private:
  static int Fire(void* self);

  unsigned source_ = 0;
  std::function<void()> handler_;
};

// Milliseconds on the monotonic clock.
int64_t MonotonicMs();

// The folder of the running launcher, links resolved, with a trailing '/'.
// (platform/program_folder.h says the same through std::filesystem, whose
// share of libstdc++ the launcher does not carry.)
std::string LauncherFolder();

// How a child ended: its exit code, or the signal that ended it.
struct ChildEnd {
  int exit_code = 0;
  int signal = 0;
};

// Starts `argv` (argv[0] a path) with this process's environment and
// standard streams, and calls `on_end` from the loop when it ends. The
// child is not tied to this process: it outlives a launcher that is told
// to end.
Result<pid_t> StartChild(const std::vector<std::string>& argv,
                         std::function<void(ChildEnd)> on_end);

}  // namespace mozaru::platform::idle
