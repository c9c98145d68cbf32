#include "forms/background_load.h"

#include <utility>

namespace mozaru {

BackgroundLoad::BackgroundLoad(std::string path, int width, int height,
                               Cairo::RefPtr<Cairo::ImageSurface> recycled,
                               std::function<void()> on_read)
    : path_(std::move(path)),
      thread_([this, width, height, recycled = std::move(recycled),
               on_read = std::move(on_read)](std::stop_token stop) mutable {
        result_ = platform::LoadStretchedJpegInto(
            path_, width, height, std::move(recycled),
            platform::kDefaultPixelBudget, std::move(stop));
        done_.store(true, std::memory_order_release);
        if (on_read) on_read();
      }) {}

BackgroundLoad::~BackgroundLoad() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

Result<platform::JpegPicture> BackgroundLoad::Take() {
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

}  // namespace mozaru
