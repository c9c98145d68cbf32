/*
 * Compresses a cairo image surface into a JPEG file with libjpeg. WriteJpeg checks the surface,
 * opens the file and passes the raw pixels to Compress, which feeds them to the encoder row by
 * row. A libjpeg error leaves through ExitWithJump, which stores the message and jumps back into
 * Compress, so that WriteJpeg sees a plain false and a text.
 */
#include "platform/jpeg_write.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace mozaru::platform {
namespace {

// `manager` must stay the first member: ExitWithJump gets a pointer to it and casts that to the
// whole struct.
struct ErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's own handler would end the process.
[[noreturn]] void ExitWithJump(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void Silence(j_common_ptr /*info*/) {}

// Kept free of C++ objects with destructors, since a libjpeg error jumps
// out of it.
bool Compress(FILE* file, const unsigned char* data, int stride, int width,
              int height, int quality, char* message) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ExitWithJump;
  errors.manager.output_message = Silence;
  // Zero on the first pass, 1 after a jump. Set before jpeg_create_compress, which can already
  // raise an error.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  // Cairo keeps pixels as native 32-bit words: B, G, R, X in memory here.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  // The fourth byte is skipped, so ARGB32 loses its alpha; its premultiplied colours come out as
  // if over black.
  info.in_color_space = JCS_EXT_BGRX;
  // Reads in_color_space, and would overwrite quality and coding options set before it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        data + static_cast<size_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

Status WriteJpeg(cairo_surface_t* picture, const std::string& path,
                 int quality) {
  // A surface that is not an image surface reports CAIRO_FORMAT_INVALID and is refused here too.
  if (!picture ||
      (cairo_image_surface_get_format(picture) != CAIRO_FORMAT_RGB24 &&
       cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)) {
    return Error{"not an RGB picture"};
  }
  cairo_surface_flush(picture);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Error{"cannot create " + path};
  char message[JMSG_LENGTH_MAX] = {};
  const bool written =
      Compress(file, cairo_image_surface_get_data(picture),
               cairo_image_surface_get_stride(picture),
               cairo_image_surface_get_width(picture),
               cairo_image_surface_get_height(picture), quality, message);
  // Closed even after a failed compression; buffered bytes may only now meet a full disk, so the
  // result counts.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return Error{"cannot write " + path +
                 (written ? "" : ": " + std::string(message))};
  }
  return {};
}

}  // namespace mozaru::platform
