#pragma once

#include <cairomm/surface.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/jpeg.h"

namespace mozaru {

// One background picture read and stretched on a thread of its own, so that
// the thread that shows the saver can go on serving events meanwhile.
class BackgroundLoad {
 public:
  // Starts reading `path` stretched to width x height, into the memory of
  // `recycled` (see platform::LoadStretchedJpegInto). `on_read`, when set,
  // runs on the reading thread once the picture is read or refused.
  BackgroundLoad(std::string path, int width, int height,
                 Cairo::RefPtr<Cairo::ImageSurface> recycled,
                 std::function<void()> on_read);
  // Abandons the reading if it still runs; its thread then ends at once.
  ~BackgroundLoad();
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;

  const std::string& path() const { return path_; }
  // Whether the reading has ended.
  bool done() const { return done_.load(std::memory_order_acquire); }
  // The picture, or why there is none, once the reading has ended; waits
  // for that. Once only.
  Result<platform::JpegPicture> Take();

 private:
  const std::string path_;
  Result<platform::JpegPicture> result_ = Error{"not read yet"};
  std::atomic<bool> done_{false};
  std::jthread thread_;  // last: it starts once the rest is in place
};

}  // namespace mozaru
