/*
 * Hands the JPEG built into the program to the platform's decoder, stretched to the size asked
 * for, either as a whole surface or row by row.
 */
#include "forms/design_picture.h"

#include <cstddef>
#include <utility>

#include "platform/jpeg.h"

namespace mozaru::embedded {
extern const unsigned char design_jpg[];
// The array is declared without a bound, so sizeof cannot give its length here.
extern const std::size_t design_jpg_size;
}  // namespace mozaru::embedded

namespace mozaru {

Result<platform::Surface> DesignPicture(int width, int height) {
  MOZARU_TRY_ASSIGN(
      platform::JpegPicture decoded,
      platform::LoadStretchedJpegMemory(
          embedded::design_jpg, embedded::design_jpg_size, width, height));
  // A member of a local is not moved by a plain return, so the move is spelled out.
  return std::move(decoded.surface);
}

Status StreamDesignPicture(int width, int height, platform::PictureRows& rows,
                           std::stop_token stop) {
  return platform::StreamStretchedJpegMemory(
      embedded::design_jpg, embedded::design_jpg_size, width, height, rows,
      platform::kDefaultPixelBudget, std::move(stop));
}

}  // namespace mozaru
