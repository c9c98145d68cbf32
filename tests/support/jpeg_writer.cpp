/*
 * Encodes pictures in memory with libjpeg and builds a many-scan file by editing the encoded
 * bytes. ManyScanJpeg encodes a small progressive picture through EncodeJpeg, walks its segments
 * with SegmentEnd to find the last scan, and inserts copies of it before the end-of-image marker.
 */
#include "tests/support/jpeg_writer.h"

#include <cstddef>
#include <cstdlib>
#include <stdexcept>

namespace mozaru::test {

std::vector<unsigned char> EncodeJpeg(
    int width, int height, const EncodeOptions& options,
    const std::function<void(int, int, unsigned char*)>& fill) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager goes in before the create call, which may already report through it. The
  // standard one exits the process on a fatal error.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows; pointer and size are final after
  // jpeg_finish_compress, and the caller frees it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.in_color_space = options.input_space;
  info.input_components = options.input_space == JCS_GRAYSCALE ? 1
                          : options.input_space == JCS_CMYK    ? 4
                                                               : 3;
  // Derives the file's colour space from in_color_space, so that must be set first.
  jpeg_set_defaults(&info);
  if (options.file_space != JCS_UNKNOWN) {
    jpeg_set_colorspace(&info, options.file_space);
  }
  // Follows both colour space calls because they set this flag themselves. The option can drop the
  // marker but not force one where libjpeg writes none.
  info.write_Adobe_marker = options.adobe_marker && info.write_Adobe_marker;
  jpeg_set_quality(&info, 95, TRUE);
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) *
                                 info.input_components);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      fill(x, info.next_scanline, &row[x * info.input_components]);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kEndOfImage = 0xD9;

// Where the segment that starts at `at` (a marker) ends. A scan's segment
// takes in its entropy-coded data, up to the next marker that is neither a
// stuffed 0xFF nor a restart marker.
size_t SegmentEnd(const std::vector<unsigned char>& jpeg, size_t at) {
  if (at + 4 > jpeg.size()) throw std::runtime_error("JPEG segment cut short");
  // The big-endian length counts its own two bytes but not the marker: 00 11 is 17, so the segment
  // ends at at + 19.
  size_t end = at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
  if (jpeg[at + 1] != kStartOfScan) return end;
  while (end + 1 < jpeg.size() &&
         !(jpeg[end] == kMarker && jpeg[end + 1] != 0 &&
           !(jpeg[end + 1] >= 0xD0 && jpeg[end + 1] <= 0xD7))) {
    ++end;
  }
  return end;
}

}  // namespace

std::vector<unsigned char> ManyScanJpeg(int width, int height, int scans) {
  std::vector<unsigned char> jpeg = EncodeJpeg(
      width, height, {.input_space = JCS_GRAYSCALE, .progressive = true},
      [](int, int, unsigned char* grey) { *grey = 0x80; });
  // The last scan, with the tables written for it, runs from the end of the
  // scan before it to the end of the image.
  int scans_written = 0;
  size_t previous_scan_end = 0;
  size_t last_scan_start = 0;
  size_t at = 2;  // after the start of image
  // On leaving the loop, `at` stands on the end-of-image marker, where the copies go.
  while (at + 1 < jpeg.size() && jpeg[at + 1] != kEndOfImage) {
    const size_t end = SegmentEnd(jpeg, at);
    if (jpeg[at + 1] == kStartOfScan) {
      ++scans_written;
      // Starting at the previous scan's end takes in the Huffman tables between the two scans.
      last_scan_start = previous_scan_end;
      previous_scan_end = end;
    }
    at = end;
  }
  // With a single scan, last_scan_start would still be 0 and the copy would take in the file's
  // header.
  if (scans_written < 2 || scans < scans_written) {
    throw std::runtime_error("cannot make a JPEG of that many scans");
  }
  const std::vector<unsigned char> last(jpeg.begin() + last_scan_start,
                                        jpeg.begin() + at);
  std::vector<unsigned char> result(jpeg.begin(), jpeg.begin() + at);
  // With 6 scans written and 10 asked for, four copies are added.
  for (int i = scans_written; i < scans; ++i) {
    result.insert(result.end(), last.begin(), last.end());
  }
  result.insert(result.end(), jpeg.begin() + at, jpeg.end());
  return result;
}

}  // namespace mozaru::test
