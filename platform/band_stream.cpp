/*
 * Passes picture rows from a reading thread to a painting thread through a fixed set of bands.
 * Slot indices travel, not pixels: from free_ to writing_, then filled_, taken_ and back to free_,
 * so a slot has one holder at a time. RoomFor and Written drive the first half, Take and Release
 * the second. The mutex guards the two lists and taken_, while the reader sets a slot's top and
 * rows before its index reaches filled_.
 */
#include "platform/band_stream.h"

#include <algorithm>
#include <utility>

namespace mozaru::platform {

Result<std::unique_ptr<BandStream>> BandStream::Create(
    int width, int height, int band_rows, std::stop_token stop,
    std::function<void()> on_filled, int bands) {
  std::unique_ptr<BandStream> stream(new BandStream(
      width, height, band_rows, std::move(stop), std::move(on_filled), bands));
  for (size_t i = 0; i < stream->slots_.size(); ++i) {
    MOZARU_TRY_ASSIGN(stream->slots_[i].memory,
                      AllocatePixels(static_cast<size_t>(stream->stride_) *
                                     stream->band_rows_));
    stream->free_.push_back(static_cast<int>(i));
  }
  return stream;
}

// The inner max keeps the clamp's limits in order for a height of zero, and the stride is
// multiplied as ptrdiff_t so that a wide picture does not overflow int.
BandStream::BandStream(int width, int height, int band_rows,
                       std::stop_token stop, std::function<void()> on_filled,
                       int bands)
    : width_(width),
      height_(height),
      band_rows_(std::clamp(band_rows, 1, std::max(height, 1))),
      stride_(ptrdiff_t{4} * width),
      stop_(std::move(stop)),
      on_filled_(std::move(on_filled)),
      slots_(static_cast<size_t>(std::max(bands, 1))) {}

int BandStream::Capacity(int top) const {
  return std::min(band_rows_, height_ - top);
}

BandStream::Band BandStream::BandOf(int slot) const {
  const Slot& s = slots_[static_cast<size_t>(slot)];
  return {s.memory.get(), stride_, s.top, s.rows};
}

PictureRows::Room BandStream::RoomFor(int row) noexcept {
  if (row < 0 || row >= height_) return {};
  if (writing_ < 0) {
    std::unique_lock lock(mutex_);
    // A stop request ends this wait, which then fails unless a band is free.
    if (!freed_.wait(lock, stop_, [&] { return !free_.empty(); })) return {};
    writing_ = free_.back();
    free_.pop_back();
    Slot& slot = slots_[static_cast<size_t>(writing_)];
    slot.top = row;
    slot.rows = 0;
  }
  const Slot& slot = slots_[static_cast<size_t>(writing_)];
  // The last band may be short: with 100 rows in bands of 32, the one starting at 96 ends at 100.
  const int end = slot.top + Capacity(slot.top);
  if (row < slot.top || row >= end) return {};
  return {slot.memory.get() + (row - slot.top) * stride_, stride_, end - row};
}

bool BandStream::Written(int end) noexcept {
  if (writing_ < 0) return false;
  Slot& slot = slots_[static_cast<size_t>(writing_)];
  slot.rows = std::max(slot.rows, end - slot.top);
  if (slot.rows < Capacity(slot.top)) return !stop_.stop_requested();
  {
    // The lock ends before on_filled_ runs, so the callback may call Take without deadlocking.
    const std::lock_guard lock(mutex_);
    filled_.push_back(std::exchange(writing_, -1));
  }
  if (on_filled_) on_filled_();
  return !stop_.stop_requested();
}

std::optional<BandStream::Band> BandStream::Take() {
  const std::lock_guard lock(mutex_);
  if (taken_ < 0) {
    if (filled_.empty()) return std::nullopt;
    taken_ = filled_.front();
    filled_.pop_front();
  }
  return BandOf(taken_);
}

void BandStream::Release() {
  {
    const std::lock_guard lock(mutex_);
    if (taken_ < 0) return;
    free_.push_back(std::exchange(taken_, -1));
  }
  freed_.notify_one();
}

}  // namespace mozaru::platform
