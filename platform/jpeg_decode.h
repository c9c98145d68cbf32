#pragma once

// The libjpeg decoder behind the picture loaders: it reads a header, picks
// the DCT scale, checks the size against the budget and hands the decoded
// rows to a sink, which decides what becomes of them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stop_token>
#include <string>

#include "platform/jpeg.h"

namespace mozaru::platform {

// cairo refuses image surfaces wider or taller than this.
constexpr int64_t kMaxSurfaceSide = 32767;

// The most scans a picture may have. A progressive photo has about ten; a
// file made of one tiny scan repeated thousands of times keeps the decoder
// busy for minutes, each scan costing a pass over the whole picture.
// libjpeg-turbo's TurboJPEG interface refuses such files above the same
// number.
constexpr int kMostScans = 500;

// The most blocks of coefficients the scans of one multi-scan picture may
// visit in all. Within the scan limit a file can still make every scan a
// pass over all the blocks of a large picture: a few hundred such scans cost
// seconds. A progressive photo's scans visit each block about six times, so
// even the largest picture the memory budget lets through needs a fraction
// of this; decoding this many takes well under a second.
constexpr int64_t kMostScanBlocks = 32'000'000;

// Row pointers offered to each jpeg_read_scanlines call. It fills at most one
// row group, a row or two, so more would only cost stack.
constexpr int kRowsPerRead = 16;

// Where decoded rows go. Its methods run between libjpeg calls, never inside
// one, so they may use C++ freely; they must not throw, because an exception
// would skip jpeg_destroy_decompress.
class RowSink {
 public:
  struct Band {
    unsigned char* first_row = nullptr;
    ptrdiff_t stride = 0;
    int rows = 0;
  };

  // The decoded size is known and within budget. False refuses the picture.
  virtual bool Start(int width, int height) noexcept = 0;
  // Room for the next rows, at least one.
  virtual Band NextBand() noexcept = 0;
  // The first `rows` rows of the last band are filled.
  virtual bool FinishBand(int rows) noexcept = 0;
  const std::string& error() const { return error_; }

 protected:
  ~RowSink() = default;

  // Runs `step`, which gives a Status, turning its failure (a surface that
  // cairo or the memory refused) or an exception (memory running out in the
  // standard library) into a refusal.
  template <typename Step>
  bool Guard(Step&& step) noexcept {
    try {
      const Status done = step();
      if (done) return true;
      SetError(done.message().c_str());
    } catch (const std::exception& e) {
      SetError(e.what());
    } catch (...) {
      SetError("unknown failure");
    }
    return false;
  }

  void SetError(const char* text) noexcept {
    try {
      error_ = text;
    } catch (...) {
      // Out of memory for the message itself: the empty text is replaced by
      // a generic one when the result is made.
    }
  }

 private:
  std::string error_;
};

struct Source {
  FILE* file = nullptr;  // read from here when set, else from data
  const unsigned char* data = nullptr;
  size_t size = 0;
};

struct Request {
  int target_width = 0;
  int target_height = 0;
  int64_t pixel_budget = 0;
  // Round the scale up to 1/8, 2/8, 4/8 or 8/8 when the budget allows.
  // libjpeg-turbo has SIMD code for those scales only; at 3/8 and 5/8 to 7/8
  // it runs plain C, and enlarges 4:2:0 chroma with a 6x6 to 14x14 IDCT, so
  // that a larger scale with SIMD decodes faster than the smaller one
  // without. The stretch then shrinks by less than two, which its bilinear
  // filter handles.
  bool simd_scales = false;
  // Abandons the decode as soon as a stop is requested.
  std::stop_token stop = {};
};

// The M of the M/8 scale at which a width x height picture decodes for
// `request`.
int DecodeEighths(int64_t width, int64_t height, const Request& request);

// Whether width x height is a usable picture size no side of which exceeds
// `most`; the error says what is wrong with it.
Status CheckSize(int width, int height, int64_t most);

// Decodes `source` into `sink`. On success the caller takes the picture
// from the sink: the result holds only the source size.
Result<JpegPicture> Decode(const Source& source, const std::string& origin,
                           const Request& request, RowSink& sink);

}  // namespace mozaru::platform
