#include "tests/support/jpeg_writer.h"

#include <cstdlib>

namespace mozaru::test {

std::vector<unsigned char> EncodeJpeg(
    int width, int height, const EncodeOptions& options,
    const std::function<void(int, int, unsigned char*)>& fill) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.in_color_space = options.input_space;
  info.input_components = options.input_space == JCS_GRAYSCALE ? 1
                          : options.input_space == JCS_CMYK    ? 4
                                                               : 3;
  jpeg_set_defaults(&info);
  if (options.file_space != JCS_UNKNOWN) {
    jpeg_set_colorspace(&info, options.file_space);
  }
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

}  // namespace mozaru::test
