#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/result.h"
#include "platform/jpeg.h"
#include "platform/pixels.h"

namespace mozaru::platform {

// The rows of a picture handed band by band from the thread that reads it
// to the thread that paints it, through a few bands of memory used in turn:
// the picture is never whole in memory. The reading thread fills one band
// while the painting thread paints another; it waits while every band is
// still to be painted, and gives up as soon as its stop is requested.
class BandStream final : public PictureRows {
 public:
  struct Band {
    unsigned char* data = nullptr;
    ptrdiff_t stride = 0;
    int top = 0;  // the picture's row in the band's first row
    int rows = 0;
  };

  // A picture of width x height in bands of up to `band_rows` rows, or why
  // the memory for the bands could not be had. `on_filled` runs on the
  // reading thread each time a band is filled.
  static Result<std::unique_ptr<BandStream>> Create(
      int width, int height, int band_rows, std::stop_token stop,
      std::function<void()> on_filled, int bands = 2);
  BandStream(const BandStream&) = delete;
  BandStream& operator=(const BandStream&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // The reading thread's side.
  Room RoomFor(int row) noexcept override;
  bool Written(int end) noexcept override;

  // The painting thread's side: the oldest filled band, which stays the
  // painter's until Release (Take gives it again meanwhile); nothing while
  // none is filled.
  std::optional<Band> Take();
  void Release();

 private:
  struct Slot {
    PixelBuffer memory;
    int top = 0;
    int rows = 0;
  };

  BandStream(int width, int height, int band_rows, std::stop_token stop,
             std::function<void()> on_filled, int bands);

  // The rows a band starting at `top` holds when full.
  int Capacity(int top) const;
  Band BandOf(int slot) const;

  const int width_;
  const int height_;
  const int band_rows_;
  const ptrdiff_t stride_;
  const std::stop_token stop_;
  const std::function<void()> on_filled_;
  std::vector<Slot> slots_;
  int writing_ = -1;  // the reading thread's own: no lock needed

  std::mutex mutex_;
  std::condition_variable_any freed_;
  std::vector<int> free_;
  std::deque<int> filled_;  // oldest first
  int taken_ = -1;
};

}  // namespace mozaru::platform
