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
  bool Start(int width, int height) noexcept override {
    return Guard([&] {
      picture_ = CreateSurface(width, height);
      data_ = picture_->get_data();
      stride_ = picture_->get_stride();
      height_ = height;
    });
  }

  Band NextBand() noexcept override {
    return {data_ + next_row_ * stride_, stride_, height_ - next_row_};
  }

  bool FinishBand(int rows) noexcept override {
    next_row_ += rows;
    return true;
  }

  Cairo::RefPtr<Cairo::ImageSurface> TakePicture() {
    picture_->mark_dirty();
    return std::move(picture_);
  }

 private:
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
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
FilePtr OpenPhoto(const std::string& path, std::string& error) {
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) {
    error = opened.error().code == EINVAL || opened.error().code == EISDIR
                ? path + ": not a regular file"
                : path + ": cannot open: " + opened.message();
    return nullptr;
  }
  if (opened->size == 0) {
    error = path + ": the file is empty";
  } else if (opened->size > kMaxFileBytes) {
    error = path + ": the file is larger than " +
            std::to_string(kMaxFileBytes >> 20) + " MB";
  } else if (FILE* file = ::fdopen(opened->fd.get(), "rb"); file == nullptr) {
    error = path + ": cannot read: " +
            std::error_code(errno, std::generic_category()).message();
  } else {
    // The stream owns the descriptor from here on.
    opened->fd.Release();
    return FilePtr(file);
  }
  return nullptr;
}

constexpr const char* kMemoryOrigin = "JPEG data in memory";

// The public functions' common frame: whatever goes wrong, including memory
// running out, comes back as a result.
template <typename Body>
JpegResult Shielded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    try {
      return Failure(std::string("cannot load the picture: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  // Short enough to be stored without allocating, should memory be out.
  JpegResult result;
  result.error = "out of memory";
  return result;
}

JpegResult DecodeFrom(const Source& source, const std::string& origin,
                      int target_width, int target_height,
                      int64_t pixel_budget) {
  if (std::string bad = CheckSize(target_width, target_height,
                                  std::numeric_limits<int>::max());
      !bad.empty()) {
    return Failure(origin + ": " + bad);
  }
  PictureSink sink;
  JpegResult result = Decode(source, origin,
                             {.target_width = target_width,
                              .target_height = target_height,
                              .pixel_budget = pixel_budget},
                             sink);
  if (result.error.empty()) result.surface = sink.TakePicture();
  return result;
}

std::string CheckMemory(const unsigned char* data, size_t size) {
  if (data == nullptr || size == 0) return "no JPEG data";
  return {};
}

}  // namespace

JpegResult DecodeJpeg(const std::string& path, int target_width,
                      int target_height, int64_t pixel_budget) {
  return Shielded([&] {
    std::string error;
    FilePtr file = OpenPhoto(path, error);
    if (!file) return Failure(std::move(error));
    return DecodeFrom({.file = file.get()}, path, target_width, target_height,
                      pixel_budget);
  });
}

JpegResult DecodeJpegMemory(const unsigned char* data, size_t size,
                            int target_width, int target_height,
                            int64_t pixel_budget) {
  return Shielded([&] {
    if (std::string bad = CheckMemory(data, size); !bad.empty()) {
      return Failure(std::string(kMemoryOrigin) + ": " + bad);
    }
    return DecodeFrom({.data = data, .size = size}, kMemoryOrigin, target_width,
                      target_height, pixel_budget);
  });
}

int StretchedDecodeEighths(int source_width, int source_height, int width,
                           int height, int64_t pixel_budget) {
  return DecodeEighths(source_width, source_height,
                       {.target_width = width,
                        .target_height = height,
                        .pixel_budget = pixel_budget,
                        .simd_scales = true});
}

JpegResult LoadStretchedJpeg(const std::string& path, int width, int height,
                             int64_t pixel_budget) {
  return LoadStretchedJpegInto(path, width, height, {}, pixel_budget);
}

JpegResult LoadStretchedJpegInto(const std::string& path, int width, int height,
                                 Cairo::RefPtr<Cairo::ImageSurface> recycled,
                                 int64_t pixel_budget, std::stop_token stop) {
  return Shielded([&] {
    std::string error;
    FilePtr file = OpenPhoto(path, error);
    if (!file) return Failure(std::move(error));
    return StretchFrom({.file = file.get()}, path, width, height, pixel_budget,
                       StretchPainter::kFastest, nullptr, std::move(recycled),
                       std::move(stop));
  });
}

JpegResult LoadStretchedJpegMemory(const unsigned char* data, size_t size,
                                   int width, int height,
                                   int64_t pixel_budget) {
  return Shielded([&] {
    if (std::string bad = CheckMemory(data, size); !bad.empty()) {
      return Failure(std::string(kMemoryOrigin) + ": " + bad);
    }
    return StretchFrom({.data = data, .size = size}, kMemoryOrigin, width,
                       height, pixel_budget);
  });
}

namespace {

Status StatusOf(const JpegResult& result) {
  if (result.error.empty()) return {};
  return Error{result.error};
}

}  // namespace

Status StreamStretchedJpeg(const std::string& path, int width, int height,
                           PictureRows& rows, int64_t pixel_budget,
                           std::stop_token stop) {
  return StatusOf(Shielded([&] {
    std::string error;
    FilePtr file = OpenPhoto(path, error);
    if (!file) return Failure(std::move(error));
    return StreamFrom({.file = file.get()}, path, width, height, pixel_budget,
                      rows, StretchPainter::kFastest, nullptr, std::move(stop));
  }));
}

Status StreamStretchedJpegMemory(const unsigned char* data, size_t size,
                                 int width, int height, PictureRows& rows,
                                 int64_t pixel_budget, std::stop_token stop) {
  return StatusOf(Shielded([&] {
    if (std::string bad = CheckMemory(data, size); !bad.empty()) {
      return Failure(std::string(kMemoryOrigin) + ": " + bad);
    }
    return StreamFrom({.data = data, .size = size}, kMemoryOrigin, width,
                      height, pixel_budget, rows, StretchPainter::kFastest,
                      nullptr, std::move(stop));
  }));
}

}  // namespace mozaru::platform
