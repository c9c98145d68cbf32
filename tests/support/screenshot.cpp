/*
 * Turns pictures from the X server or from PNG files into one in-memory form, rows of Rgb from the
 * top left, and answers questions about them. Both TakeScreenshot overloads work out a rectangle
 * within the screen and leave the reading to Capture, which copes with the server's pixel layout.
 * Cairo does the PNG reading and writing. WaitForDrawnWindow builds on these by taking pictures of
 * a window again and again until the caller's test accepts one.
 */
#include "tests/support/screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <cairo.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/design.h"
#include "tests/support/internal.h"
#include "tests/support/wait.h"
#include "tests/support/x_windows.h"

namespace mozaru::e2e {
namespace {

// Scales a channel of any width to 0..255, rounding down. With a 5-bit mask max is 31, so a value
// of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255. A mask of 0 has to return early, as max
// would be 0 too.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = MaskShift(mask);
  const unsigned long max = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

Screenshot Capture(XServer& server, int x, int y, int width, int height) {
  ::Display* display = server.connection();
  // XGetImage raises an X error when the rectangle leaves the screen, and Xlib's default handler
  // ends the process on one. The trap lets the failure be reported with its coordinates instead.
  ErrorTrap trap(display);
  XImage* image = XGetImage(display, Root(display), x, y, width, height,
                            AllPlanes, ZPixmap);
  trap.Finish();
  if (image == nullptr) {
    Fail("cannot read the screen at " + std::to_string(x) + "," +
         std::to_string(y) + " size " + std::to_string(width) + "x" +
         std::to_string(height) + ": " + trap.Describe());
  }
  std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
  // The common 32-bit layout can be read straight from memory, without an XGetPixel call for each
  // pixel. With the low byte first, a pixel lies as blue, green, red, unused, hence the indices 2,
  // 1, 0 below. Other layouts go through the masks.
  const bool packed = image->bits_per_pixel == 32 &&
                      image->byte_order == LSBFirst &&
                      image->red_mask == 0xff0000 &&
                      image->green_mask == 0xff00 && image->blue_mask == 0xff;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      Rgb& out = pixels[static_cast<size_t>(row) * width + column];
      if (packed) {
        const unsigned char* p =
            reinterpret_cast<unsigned char*>(image->data) +
            static_cast<size_t>(row) * image->bytes_per_line + column * 4;
        out = {p[2], p[1], p[0]};
      } else {
        const unsigned long pixel = XGetPixel(image, column, row);
        out = {Channel(pixel, image->red_mask),
               Channel(pixel, image->green_mask),
               Channel(pixel, image->blue_mask)};
      }
    }
  }
  XDestroyImage(image);
  return Screenshot(width, height, std::move(pixels));
}

}  // namespace

Screenshot::Screenshot(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

Rgb Screenshot::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range(
        "Screenshot::At(" + std::to_string(x) + ", " + std::to_string(y) +
        ") outside " + std::to_string(width_) + "x" + std::to_string(height_));
  }
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

// The box is cut to the image before counting: x = -5 with width 10 covers columns 0 to 4. A box
// wholly outside leaves an empty range and counts 0, where At would throw.
int Screenshot::Count(int x, int y, int width, int height, Rgb colour,
                      int tolerance) const {
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + width, width_);
  const int bottom = std::min(y + height, height_);
  auto near = [tolerance](uint8_t a, uint8_t b) {
    return std::abs(int{a} - int{b}) <= tolerance;
  };
  int count = 0;
  for (int row = top; row < bottom; ++row) {
    for (int column = left; column < right; ++column) {
      const Rgb& pixel = pixels_[static_cast<size_t>(row) * width_ + column];
      count += near(pixel.r, colour.r) && near(pixel.g, colour.g) &&
               near(pixel.b, colour.b);
    }
  }
  return count;
}

// A default-constructed Screenshot has no pixels and is refused here. Cairo's RGB24 pixel is a
// 32-bit word in the machine's own byte order with the top byte unused, so shifts build it on any
// machine: {255, 128, 0} becomes 0x00ff8000.
bool Screenshot::SavePng(const std::string& path) const {
  if (width_ <= 0 || height_ <= 0) return false;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width_; ++x) {
      const Rgb& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
      row[x] = (uint32_t{pixel.r} << 16) | (uint32_t{pixel.g} << 8) | pixel.b;
    }
  }
  cairo_surface_mark_dirty(surface);
  const bool saved =
      cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return saved;
}

// On failure cairo returns a surface in an error state rather than null, so the status must be
// checked before the data is used, and the surface is destroyed on both paths. The top byte of
// each word, alpha where there is any, is dropped.
std::optional<Screenshot> ReadPng(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  std::optional<Screenshot> shot;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < width; ++x) {
        pixels.push_back({static_cast<uint8_t>(row[x] >> 16),
                          static_cast<uint8_t>(row[x] >> 8),
                          static_cast<uint8_t>(row[x])});
      }
    }
    shot = Screenshot(width, height, std::move(pixels));
  }
  cairo_surface_destroy(surface);
  return shot;
}

Screenshot TakeScreenshot(XServer& server) {
  return Capture(server, 0, 0, server.width(), server.height());
}

// A window at x = -20 that is 100 wide gives left 0 and right 80: the picture is 80 wide and its
// column 0 is the window's column 20. Nothing left after clipping is a failure, not an empty
// picture.
Screenshot TakeScreenshot(XServer& server, ::Window window) {
  const Geometry geometry = WindowGeometry(server, window);
  const int left = std::max(geometry.x, 0);
  const int top = std::max(geometry.y, 0);
  const int right = std::min(geometry.x + geometry.width, server.width());
  const int bottom = std::min(geometry.y + geometry.height, server.height());
  if (right <= left || bottom <= top) {
    Fail("TakeScreenshot: window " + Hex(window) + " is off the screen");
  }
  return Capture(server, left, top, right - left, bottom - top);
}

// XFixes gives each pixel as an ARGB value in an unsigned long, with alpha in bits 24 to 31. The
// loop stops at the first pixel that is not fully transparent.
bool CursorIsBlank(XServer& server) {
  XFixesCursorImage* image = XFixesGetCursorImage(server.connection());
  if (image == nullptr) Fail("CursorIsBlank: cannot read the cursor image");
  bool blank = true;
  const size_t count = static_cast<size_t>(image->width) * image->height;
  for (size_t i = 0; i < count && blank; ++i) {
    blank = ((image->pixels[i] >> 24) & 0xff) == 0;
  }
  XFree(image);
  return blank;
}

// The square holds 369 * 369 = 136161 pixels, so the board needs more than 34040 of exactly lime
// and more than 2723 of exactly black. Requiring both keeps a plain lime area from passing.
bool ShowsBoardOn1024x768(const Screenshot& shot) {
  constexpr int kX = 525, kY = 297, kSide = 369;
  return shot.Count(kX, kY, kSide, kSide, kLime) > kSide * kSide / 4 &&
         shot.Count(kX, kY, kSide, kSide, kBlack) > kSide * kSide / 50;
}

// Each of the two waits gets the full timeout, so a call may take about twice as long. The window
// is returned even when its picture never came. The screenshot shows whatever covers the window,
// so the drawn test may see other windows too.
DrawnWindow WaitForDrawnWindow(
    XServer& server, pid_t pid,
    const std::function<bool(const Screenshot&)>& drawn,
    std::chrono::milliseconds timeout) {
  const std::optional<::Window> window = WaitForWindow(server, pid, timeout);
  if (!window) return {0, "no window"};
  if (!WaitUntil([&] { return drawn(TakeScreenshot(server, *window)); },
                 timeout)) {
    return {*window, "the window is never drawn"};
  }
  return {*window, ""};
}

}  // namespace mozaru::e2e
