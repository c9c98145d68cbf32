#pragma once

#include <cairomm/surface.h>

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include "base/result.h"

namespace mozaru::platform {

// A decoded picture in cairo's RGB24 layout (CAIRO_FORMAT_RGB24), or the
// reason there is none.
struct JpegResult {
  Cairo::RefPtr<Cairo::ImageSurface> surface;  // null on failure
  std::string error;                           // why, on failure
  // The picture's size as its header declares it; zero when the header could
  // not be read.
  int source_width = 0;
  int source_height = 0;
  explicit operator bool() const { return static_cast<bool>(surface); }
};

// The most pixels one decode may produce. A 24-megapixel portrait photo
// stretched over a 3840x2160 landscape screen needs its full width, so it
// decodes at full size (24 M pixels); a 50-megapixel one decodes at 6/8
// (28 M). Everything a camera makes for a screen up to 4K fits, while a forged
// header (65500x65500 is 67 M pixels even at 1/8) is refused before anything
// is allocated. The stretching loaders never hold the decoded picture at
// once, so for them the budget bounds decoding work rather than memory;
// callers that keep a decoded picture (DecodeJpeg) should pass a budget that
// suits their memory. The same budget, at 4 bytes a pixel, also bounds the
// coefficient store that progressive files need while they decode.
inline constexpr int64_t kDefaultPixelBudget = 32'000'000;

// Decodes at the smallest DCT scale M/8 (M = 1..8) whose output still covers
// target_width x target_height in both directions, or at full size when the
// picture is smaller than the target. Refuses pictures whose decoded size
// would exceed `pixel_budget`, files that are not JPEG, and JPEG data that
// ends early or is damaged so that part of the picture would be lost, or
// that has more scans than any photo (kMostScans in jpeg_decode.h).
JpegResult DecodeJpeg(const std::string& path, int target_width,
                      int target_height,
                      int64_t pixel_budget = kDefaultPixelBudget);

// DecodeJpeg for JPEG bytes in memory, such as pictures built into the
// program.
JpegResult DecodeJpegMemory(const unsigned char* data, size_t size,
                            int target_width, int target_height,
                            int64_t pixel_budget = kDefaultPixelBudget);

// Decodes with width x height as the target, then stretches the picture to
// exactly width x height, scaling x and y independently. The scale is
// DecodeJpeg's rounded up to 1/8, 2/8, 4/8 or 8/8 when that stays within the
// budget, because libjpeg-turbo decodes those scales faster despite the
// larger output. The decoded picture goes through a small band of rows at a
// time, so the peak memory is the result plus a few hundred rows (and, for a
// progressive file, libjpeg's coefficient store).
JpegResult LoadStretchedJpeg(const std::string& path, int width, int height,
                             int64_t pixel_budget = kDefaultPixelBudget);

// LoadStretchedJpeg into `recycled`, a surface from Recyclable (pixels.h) or
// null: its pixels are written over, which spares the page faults and the
// clearing of fresh memory (8 MB at 1920x1080). On failure it is let go.
// A stop requested through `stop` ends the reading at once, as a failure.
JpegResult LoadStretchedJpegInto(const std::string& path, int width, int height,
                                 Cairo::RefPtr<Cairo::ImageSurface> recycled,
                                 int64_t pixel_budget = kDefaultPixelBudget,
                                 std::stop_token stop = {});

// The M of the M/8 scale at which LoadStretchedJpeg decodes a picture of
// source_width x source_height for width x height.
int StretchedDecodeEighths(int source_width, int source_height, int width,
                           int height,
                           int64_t pixel_budget = kDefaultPixelBudget);

// LoadStretchedJpeg for JPEG bytes in memory.
JpegResult LoadStretchedJpegMemory(const unsigned char* data, size_t size,
                                   int width, int height,
                                   int64_t pixel_budget = kDefaultPixelBudget);

// Where a streamed picture's rows go, top to bottom, in cairo's RGB24
// layout: memory that the reading thread writes the rows into, handed over
// a few rows at a time, so that the picture need never be whole in memory.
// The methods run on the reading thread and may wait there; they must not
// throw.
class PictureRows {
 public:
  struct Room {
    unsigned char* first_row = nullptr;
    ptrdiff_t stride = 0;
    int rows = 0;  // none: stop reading
  };
  // Memory for the rows from `row` on, room for at least one row.
  virtual Room RoomFor(int row) noexcept = 0;
  // The rows before `end` are written. False stops the reading.
  virtual bool Written(int end) noexcept = 0;

 protected:
  ~PictureRows() = default;
};

// LoadStretchedJpegInto, with the rows handed to `rows` as they are
// stretched instead of gathered into one surface. The pixels are the same.
// Where only cairo can stretch the picture (see jpeg_bilinear.h) it is
// stretched whole on the reading thread first.
Status StreamStretchedJpeg(const std::string& path, int width, int height,
                           PictureRows& rows,
                           int64_t pixel_budget = kDefaultPixelBudget,
                           std::stop_token stop = {});

// StreamStretchedJpeg for JPEG bytes in memory.
Status StreamStretchedJpegMemory(const unsigned char* data, size_t size,
                                 int width, int height, PictureRows& rows,
                                 int64_t pixel_budget = kDefaultPixelBudget,
                                 std::stop_token stop = {});

}  // namespace mozaru::platform
