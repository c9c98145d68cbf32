#include "forms/background_load.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

#include "base/check.h"
#include "forms/design_picture.h"

namespace mozaru {
namespace {

// The pixels of one band (256 kB): two of them are all of the picture that
// is ever in memory. Smaller bands would cost more in handing them over
// than they save.
constexpr int kBandPixels = 64 * 1024;
// And at least the rows such a band holds at 1920 pixels across: each band
// handed over wakes the window's thread and the reader once, which on a
// screen twice as wide (3840x2160) cost more than the reading itself.
constexpr int kBandRows = kBandPixels / 1920;

// How long a reading that was told to stop is waited for. A decoder
// looks at the stop between any two rows, so one that is still busy after
// this is blocked in a read that may never return.
constexpr std::chrono::milliseconds kStopWait{250};

}  // namespace

// What the reading thread uses. It is shared with the thread, so that a
// reading that cannot be waited for keeps it alive after the owner went.
struct BackgroundLoad::Reading {
  explicit Reading(std::string read_path, std::function<void()> told)
      : path(std::move(read_path)), on_read(std::move(told)) {}

  // Runs on the reading thread: tells the owner, unless it went.
  void Tell() {
    const std::lock_guard lock(mutex);
    if (!abandoned && on_read) on_read();
  }
  void Finish() {
    done.store(true, std::memory_order_release);
    Tell();
    const std::lock_guard lock(mutex);
    finished = true;
    ended.notify_all();
  }

  const std::string path;
  Result<platform::JpegPicture> result = Error{"not read yet"};
  Status streamed;
  std::optional<platform::FileStamp> stamp;
  std::atomic<bool> done{false};
  std::stop_source stop;
  std::unique_ptr<platform::BandStream> stream;

  std::mutex mutex;
  std::condition_variable ended;
  bool abandoned = false;  // the owner went; under `mutex`
  bool finished = false;   // the thread is past its last use; under `mutex`
  const std::function<void()> on_read;
};

BackgroundLoad::BackgroundLoad(std::string path, int width, int height,
                               platform::Surface recycled,
                               std::function<void()> on_read)
    : reading_(std::make_shared<Reading>(std::move(path), std::move(on_read))),
      thread_([reading = reading_, width, height,
               recycled = std::move(recycled)]() mutable {
        reading->stamp = platform::StampOf(reading->path);
        reading->result = platform::LoadStretchedJpegInto(
            reading->path, width, height, std::move(recycled),
            platform::kDefaultPixelBudget, reading->stop.get_token());
        reading->Finish();
      }) {}

BackgroundLoad::BackgroundLoad(std::shared_ptr<Reading> reading)
    : reading_(std::move(reading)) {}

Result<std::unique_ptr<BackgroundLoad>> BackgroundLoad::Stream(
    std::string path, int width, int height, std::function<void()> on_read) {
  auto shared = std::make_shared<Reading>(std::move(path), std::move(on_read));
  Reading* told = shared.get();
  MOZARU_TRY_ASSIGN(
      shared->stream,
      platform::BandStream::Create(
          width, height, std::max(kBandPixels / std::max(width, 1), kBandRows),
          shared->stop.get_token(), [told] { told->Tell(); }));
  std::unique_ptr<BackgroundLoad> load(new BackgroundLoad(shared));
  load->thread_ = std::thread([reading = std::move(shared), width, height] {
    if (!reading->path.empty())
      reading->stamp = platform::StampOf(reading->path);
    reading->streamed =
        reading->path.empty()
            ? StreamDesignPicture(width, height, *reading->stream,
                                  reading->stop.get_token())
            : platform::StreamStretchedJpeg(
                  reading->path, width, height, *reading->stream,
                  platform::kDefaultPixelBudget, reading->stop.get_token());
    reading->Finish();
  });
  return load;
}

BackgroundLoad::~BackgroundLoad() {
  reading_->stop.request_stop();
  bool finished = false;
  {
    std::unique_lock lock(reading_->mutex);
    reading_->abandoned = true;
    finished = reading_->ended.wait_for(lock, kStopWait,
                                        [this] { return reading_->finished; });
  }
  if (!thread_.joinable()) return;
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

const std::string& BackgroundLoad::path() const { return reading_->path; }

bool BackgroundLoad::done() const {
  return reading_->done.load(std::memory_order_acquire);
}

Result<platform::JpegPicture> BackgroundLoad::Take() {
  if (thread_.joinable()) thread_.join();
  return std::move(reading_->result);
}

platform::BandStream* BackgroundLoad::stream() const {
  return reading_->stream.get();
}

// Before done() the reader may still be writing either.
const Status& BackgroundLoad::streamed() const {
  MOZARU_CHECK(done());
  return reading_->streamed;
}

const std::optional<platform::FileStamp>& BackgroundLoad::stamp() const {
  MOZARU_CHECK(done());
  return reading_->stamp;
}

}  // namespace mozaru
