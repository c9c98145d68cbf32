#pragma once

#include <glib.h>

#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/files.h"

namespace mozaru::platform {

// Runs a callback in the main loop of the thread that made it, once for each
// Wake, from any thread. Each run is one dispatch of the main loop, so that
// events that wait meanwhile are served between two runs.
class Wakeup {
 public:
  // Fails when the system gives no event counter (no file descriptor left).
  static Result<std::unique_ptr<Wakeup>> Create(std::function<void()> on_woken);
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  void Wake();

 private:
  Wakeup(std::function<void()> on_woken, FileDescriptor fd);
  static int OnReadable(int fd, GIOCondition condition, void* self);

  std::function<void()> on_woken_;
  FileDescriptor fd_;
  unsigned source_ = 0;
};

}  // namespace mozaru::platform
