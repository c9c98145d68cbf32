/*
 * Turns JPEG files or bytes in memory into cairo pictures, or into rows handed to the caller as
 * they are ready. Each public function runs its body inside Shielded, which turns exceptions into
 * error results. Files come in through OpenPhoto and memory through CheckMemory, so unusable input
 * is refused before decoding starts. The plain decode collects its output in a PictureSink: Start,
 * then pairs of NextBand and FinishBand, then TakePicture. The other loaders pass the open source
 * on to StretchFrom or StreamFrom.
 */
#include "platform/jpeg.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/jpeg_decode.h"
#include "platform/jpeg_stretch.h"
#include "platform/pixels.h"

namespace mozaru::platform {
namespace {

// Photos are a few megabytes; anything this big is not one.
constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

// Decodes into one surface of the decoded size.
class PictureSink final : public RowSink {
 public:
  // Must succeed before NextBand, which relies on the pointer, stride and height stored here. When
  // the surface cannot be made, the macro returns before any of them is set.
  bool Start(int width, int height) noexcept override {
    return Guard([&]() -> Status {
      MOZARU_TRY_ASSIGN(picture_, CreateSurface(width, height));
      data_ = cairo_image_surface_get_data(picture_.get());
      stride_ = cairo_image_surface_get_stride(picture_.get());
      height_ = height;
      return {};
    });
  }

  // Offers all the rows still missing, directly in the surface's memory. With a height of 600 and
  // 200 rows finished, the band starts 200 strides in and has room for 400 rows.
  Band NextBand() noexcept override {
    return {data_ + next_row_ * stride_, stride_, height_ - next_row_};
  }

  bool FinishBand(int rows) noexcept override {
    next_row_ += rows;
    return true;
  }

  // Cairo has to be told that its pixels were written behind its back, and before the move, which
  // leaves `picture_` empty. So this can be called only once, after a successful decode.
  Surface TakePicture() {
    cairo_surface_mark_dirty(picture_.get());
    return std::move(picture_);
  }

 private:
  // Owns the memory that `data_` points into.
  Surface picture_;
  unsigned char* data_ = nullptr;
  ptrdiff_t stride_ = 0;
  int height_ = 0;
  int next_row_ = 0;
};

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens `path` for decoding, refusing what cannot be a photo.
Result<FilePtr> OpenPhoto(const std::string& path) {
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) {
    return Error{opened.error().code == EINVAL || opened.error().code == EISDIR
                     ? path + ": not a regular file"
                     : path + ": cannot open: " + opened.message()};
  }
  if (opened->size == 0) return Error{path + ": the file is empty"};
  // The limit itself still passes: 268435456 bytes are accepted, one more is refused as larger
  // than 256 MB.
  if (opened->size > kMaxFileBytes) {
    return Error{path + ": the file is larger than " +
                 std::to_string(kMaxFileBytes >> 20) + " MB"};
  }
  // fdopen takes the descriptor over only when it succeeds; on failure `opened` still owns it.
  // `errno` is copied first, because building the message could change it.
  FILE* file = ::fdopen(opened->fd.get(), "rb");
  if (file == nullptr) {
    const int code = errno;
    return Error{path + ": cannot read: " +
                     std::error_code(code, std::generic_category()).message(),
                 code};
  }
  // The stream owns the descriptor from here on.
  opened->fd.Release();
  return FilePtr(file);
}

// Stands where a file's path would in error messages.
constexpr const char* kMemoryOrigin = "JPEG data in memory";

// The public functions' common frame: whatever goes wrong, including memory
// running out, comes back as a result.
template <typename Body>
Result<JpegPicture> Shielded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    // Building the message allocates and may throw again. Letting that escape a noexcept function
    // would end the process, so it is swallowed and the fixed message below is returned.
    try {
      return Error{std::string("cannot load the picture: ") + e.what()};
    } catch (...) {
    }
  } catch (...) {
  }
  // Short enough to be stored without allocating, should memory be out.
  return Error{"out of memory"};
}

Status CheckMemory(const unsigned char* data, size_t size) {
  if (data == nullptr || size == 0) {
    return Error{std::string(kMemoryOrigin) + ": no JPEG data"};
  }
  return {};
}

}  // namespace

Result<JpegPicture> DecodeJpegMemory(const unsigned char* data, size_t size,
                                     int target_width, int target_height,
                                     int64_t pixel_budget) {
  return Shielded([&]() -> Result<JpegPicture> {
    MOZARU_TRY(CheckMemory(data, size));
    // The limit passed is the largest int, which no target can exceed; the size of the output is
    // bounded by `pixel_budget` instead.
    if (const Status usable = CheckSize(target_width, target_height,
                                        std::numeric_limits<int>::max());
        !usable) {
      return Error{std::string(kMemoryOrigin) + ": " + usable.message()};
    }
    PictureSink sink;
    Result<JpegPicture> result =
        Decode({.data = data, .size = size}, kMemoryOrigin,
               {.target_width = target_width,
                .target_height = target_height,
                .pixel_budget = pixel_budget},
               sink);
    // The pixels are in the sink, so a successful result gets its surface here. After a failure
    // the partly filled surface goes away with the sink.
    if (result) result->surface = sink.TakePicture();
    return result;
  });
}

Result<JpegPicture> LoadStretchedJpeg(const std::string& path, int width,
                                      int height, int64_t pixel_budget) {
  return LoadStretchedJpegInto(path, width, height, {}, pixel_budget);
}

Result<JpegPicture> LoadStretchedJpegInto(const std::string& path, int width,
                                          int height, Surface recycled,
                                          int64_t pixel_budget,
                                          std::stop_token stop) {
  return Shielded([&]() -> Result<JpegPicture> {
    // `file` must outlive the call below, which gets only the raw pointer. If opening fails,
    // `recycled` has not been moved yet and is freed with the parameter.
    MOZARU_TRY_ASSIGN(const FilePtr file, OpenPhoto(path));
    return StretchFrom({.file = file.get()}, path, width, height, pixel_budget,
                       StretchPainter::kFastest, nullptr, std::move(recycled),
                       std::move(stop));
  });
}

Result<JpegPicture> LoadStretchedJpegMemory(const unsigned char* data,
                                            size_t size, int width, int height,
                                            int64_t pixel_budget) {
  return Shielded([&]() -> Result<JpegPicture> {
    MOZARU_TRY(CheckMemory(data, size));
    return StretchFrom({.data = data, .size = size}, kMemoryOrigin, width,
                       height, pixel_budget);
  });
}

Status StreamStretchedJpeg(const std::string& path, int width, int height,
                           PictureRows& rows, int64_t pixel_budget,
                           std::stop_token stop) {
  // Shielded deals in pictures, so the body returns one and status() keeps only success or the
  // error. The pixels have gone to `rows`, and a failure may come after some were delivered.
  return Shielded([&]() -> Result<JpegPicture> {
           MOZARU_TRY_ASSIGN(const FilePtr file, OpenPhoto(path));
           return StreamFrom({.file = file.get()}, path, width, height,
                             pixel_budget, rows, StretchPainter::kFastest,
                             nullptr, std::move(stop));
         })
      .status();
}

Status StreamStretchedJpegMemory(const unsigned char* data, size_t size,
                                 int width, int height, PictureRows& rows,
                                 int64_t pixel_budget, std::stop_token stop) {
  return Shielded([&]() -> Result<JpegPicture> {
           MOZARU_TRY(CheckMemory(data, size));
           return StreamFrom({.data = data, .size = size}, kMemoryOrigin, width,
                             height, pixel_budget, rows,
                             StretchPainter::kFastest, nullptr,
                             std::move(stop));
         })
      .status();
}

}  // namespace mozaru::platform
