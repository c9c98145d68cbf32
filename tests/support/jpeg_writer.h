// JPEG files made on the spot for tests, in any colour space libjpeg
// writes, so that every case carries its own small picture.
#ifndef MOZARU_TESTS_SUPPORT_JPEG_WRITER_H_
#define MOZARU_TESTS_SUPPORT_JPEG_WRITER_H_

#include <cstdio>  // jpeglib.h needs FILE first
#include <functional>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace mozaru::test {

struct EncodeOptions {
  J_COLOR_SPACE input_space = JCS_RGB;
  // The colour space stored in the file; JCS_UNKNOWN keeps libjpeg's choice.
  J_COLOR_SPACE file_space = JCS_UNKNOWN;
  bool progressive = false;
  bool adobe_marker = true;
};

// A JPEG at quality 95 whose pixel (x, y) gets its samples from `fill`, with
// as many samples as `input_space` has components.
std::vector<unsigned char> EncodeJpeg(
    int width, int height, const EncodeOptions& options,
    const std::function<void(int, int, unsigned char*)>& fill);

// A progressive greyscale picture of one flat grey whose last scan repeats
// until the file has `scans` scans, as a hostile file does to keep a decoder
// busy: the repeated scan (a refinement of every AC coefficient) is a few
// dozen bytes, but decoding it visits each coefficient of the picture.
// libjpeg accepts the repeats with a warning that loses no pixel.
std::vector<unsigned char> ManyScanJpeg(int width, int height, int scans);

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_JPEG_WRITER_H_
