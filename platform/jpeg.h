#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "platform/cairo_ref.h"

namespace mozaru::platform {

// A decoded picture in cairo's RGB24 layout (CAIRO_FORMAT_RGB24). The
// loaders below give one, or the reason there is none.
struct JpegPicture {
  Surface surface;
  // The picture's size as its header declares it.
  int source_width = 0;
  int source_height = 0;
};

// The most pixels one decode may produce. A 24-megapixel portrait photo
// stretched over a 3840x2160 landscape screen needs its full width, so it
// decodes at full size (24 M pixels); a 50-megapixel one decodes at 6/8
// (28 M). Everything a camera makes for a screen up to 4K fits, while a forged
// header (65500x65500 is 67 M pixels even at 1/8) is refused before anything
// is allocated. The stretching loaders never hold the decoded picture at
// once, so for them the budget bounds decoding work rather than memory;
// callers that keep a decoded picture (DecodeJpegMemory) should pass a
// budget that suits their memory. The same budget, at 4 bytes a pixel, also
// bounds the coefficient store that progressive files need while they
// decode.
inline constexpr int64_t kDefaultPixelBudget = 32'000'000;

// Decodes JPEG bytes in memory, such as pictures built into the program, at
// the smallest DCT scale M/8 (M = 1..8) whose output still covers
// target_width x target_height in both directions, or at full size when the
// picture is smaller than the target. Refuses pictures whose decoded size
// would exceed `pixel_budget`, data that is not JPEG, and JPEG data that
// ends early or is damaged so that part of the picture would be lost, or
// that has more scans than any photo (kMostScans in jpeg_decode.h).
Result<JpegPicture> DecodeJpegMemory(
    const unsigned char* data, size_t size, int target_width, int target_height,
    int64_t pixel_budget = kDefaultPixelBudget);

// Decodes the file at `path` with width x height as the target, then
// stretches the picture to exactly width x height, scaling x and y
// independently. It refuses what DecodeJpegMemory refuses, and files that
// are not regular, empty or larger than any photo. The scale is
// DecodeJpegMemory's rounded up to 1/8, 2/8, 4/8 or 8/8 when that stays
// within the budget, because libjpeg-turbo decodes those scales faster
// despite the larger output. The decoded picture goes through a small band
// of rows at a time, so the peak memory is the result plus a few hundred
// rows (and, for a progressive file, libjpeg's coefficient store).
Result<JpegPicture> LoadStretchedJpeg(
    const std::string& path, int width, int height,
    int64_t pixel_budget = kDefaultPixelBudget);

// LoadStretchedJpeg into `recycled`, a surface from Recyclable (pixels.h) or
// null: its pixels are written over, which spares the page faults and the
// clearing of fresh memory (8 MB at 1920x1080). On failure it is let go.
// A stop requested through `stop` ends the reading at once, as a failure.
Result<JpegPicture> LoadStretchedJpegInto(
    const std::string& path, int width, int height, Surface recycled,
    int64_t pixel_budget = kDefaultPixelBudget, std::stop_token stop = {});

// LoadStretchedJpeg for JPEG bytes in memory.
Result<JpegPicture> LoadStretchedJpegMemory(
    const unsigned char* data, size_t size, int width, int height,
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
