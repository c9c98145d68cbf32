#include "forms/background_load.h"

#include <algorithm>
#include <utility>

#include "forms/design_picture.h"

namespace mozaru {
namespace {

// The pixels of one band (256 kB): two of them are all of the picture that
// is ever in memory. Smaller bands would cost more in handing them over
// than they save.
constexpr int kBandPixels = 64 * 1024;

}  // namespace

BackgroundLoad::BackgroundLoad(std::string path, int width, int height,
                               platform::Surface recycled,
                               std::function<void()> on_read)
    : path_(std::move(path)),
      thread_([this, width, height, recycled = std::move(recycled),
               on_read = std::move(on_read)]() mutable {
        result_ = platform::LoadStretchedJpegInto(
            path_, width, height, std::move(recycled),
            platform::kDefaultPixelBudget, stop_.get_token());
        done_.store(true, std::memory_order_release);
        if (on_read) on_read();
      }) {}

BackgroundLoad::BackgroundLoad(std::string path, int width, int height,
                               std::function<void()> on_read)
    : path_(std::move(path)),
      stream_(std::make_unique<platform::BandStream>(
          width, height, std::max(kBandPixels / std::max(width, 1), 1),
          stop_.get_token(), on_read)),
      thread_([this, width, height, on_read = std::move(on_read)] {
        streamed_ = path_.empty()
                        ? StreamDesignPicture(width, height, *stream_,
                                              stop_.get_token())
                        : platform::StreamStretchedJpeg(
                              path_, width, height, *stream_,
                              platform::kDefaultPixelBudget, stop_.get_token());
        done_.store(true, std::memory_order_release);
        if (on_read) on_read();
      }) {}

BackgroundLoad::~BackgroundLoad() {
  stop_.request_stop();
  if (thread_.joinable()) thread_.join();
}

Result<platform::JpegPicture> BackgroundLoad::Take() {
  if (thread_.joinable()) thread_.join();
  return std::move(result_);
}

}  // namespace mozaru
