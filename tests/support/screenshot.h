// Screenshots and the cursor image of the harness's X server.
#ifndef MOZARU_TESTS_SUPPORT_SCREENSHOT_H_
#define MOZARU_TESTS_SUPPORT_SCREENSHOT_H_

#include <optional>
#include <string>
#include <vector>

#include "tests/support/rgb.h"
#include "tests/support/x_server.h"

namespace mozaru::e2e {

class Screenshot {
 public:
  Screenshot() = default;
  Screenshot(int width, int height, std::vector<Rgb> pixels);

  int width() const { return width_; }
  int height() const { return height_; }
  // Throws std::out_of_range outside the image.
  Rgb At(int x, int y) const;
  // Pixels of the box (clipped to the image) within tolerance of colour on
  // every channel.
  int Count(int x, int y, int width, int height, Rgb colour,
            int tolerance = 0) const;
  bool SavePng(const std::string& path) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

// A PNG file's picture; nullopt when it cannot be read.
std::optional<Screenshot> ReadPng(const std::string& path);

// The whole screen.
Screenshot TakeScreenshot(XServer& server);
// What the screen shows where the window is, overlapping windows included.
// (0, 0) is the window's top left unless the window sticks out of the screen
// to the left or top: the picture is clipped to the screen.
Screenshot TakeScreenshot(XServer& server, ::Window window);

// Whether the pointer shows nothing: every pixel of the current cursor image
// is fully transparent. The default root cursor of Xvfb is the visible "X"
// shape, so this is false on a fresh server.
bool CursorIsBlank(XServer& server);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_SCREENSHOT_H_
