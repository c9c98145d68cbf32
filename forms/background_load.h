#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "base/result.h"
#include "platform/band_stream.h"
#include "platform/jpeg.h"

namespace mozaru {

// One background picture read and stretched on a thread of its own, so that
// the thread that shows the saver can go on serving events meanwhile:
// whole, or handed over band by band as it is read.
class BackgroundLoad {
 public:
  // Starts reading `path` stretched to width x height, into the memory of
  // `recycled` (see platform::LoadStretchedJpegInto). `on_read`, when set,
  // runs on the reading thread once the picture is read or refused.
  BackgroundLoad(std::string path, int width, int height,
                 platform::Surface recycled, std::function<void()> on_read);
  // Starts reading `path` (empty: the built-in picture) band by band into
  // stream(). `on_read` runs on the reading thread whenever a band is
  // filled, and once the reading has ended.
  BackgroundLoad(std::string path, int width, int height,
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

  // The bands, for a picture read band by band; null otherwise.
  platform::BandStream* stream() const { return stream_.get(); }
  // Whether the picture read band by band came whole, once done().
  const Status& streamed() const { return streamed_; }

 private:
  const std::string path_;
  Result<platform::JpegPicture> result_ = Error{"not read yet"};
  Status streamed_;
  std::atomic<bool> done_{false};
  std::stop_source stop_;
  std::unique_ptr<platform::BandStream> stream_;  // after stop_, which it uses
  std::jthread thread_;  // last: it starts once the rest is in place
};

}  // namespace mozaru
