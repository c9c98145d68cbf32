// Screenshots and the cursor image of the harness's X server.
#ifndef MOZARU_TESTS_SUPPORT_SCREENSHOT_H_
#define MOZARU_TESTS_SUPPORT_SCREENSHOT_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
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

// Whether a screenshot of a 1024 x 768 screen shows the saver's board: the
// inside of its frame mostly lime, with the black of the tiles' text.
bool ShowsBoardOn1024x768(const Screenshot& shot);

// The window of the program `pid` once its first picture shows, as `drawn`
// tells from a screenshot of it: a window that is mapped is not yet drawn,
// and input and screenshots must wait for its first picture. `missing`
// says what did not come within `timeout` (no window, or no picture), and
// is empty when both did; `window` is 0 when there is none.
struct DrawnWindow {
  ::Window window = 0;
  std::string missing;
};
DrawnWindow WaitForDrawnWindow(
    XServer& server, pid_t pid,
    const std::function<bool(const Screenshot&)>& drawn,
    std::chrono::milliseconds timeout);

// Whether the pointer shows nothing: every pixel of the current cursor image
// is fully transparent. The default root cursor of Xvfb is the visible "X"
// shape, so this is false on a fresh server.
bool CursorIsBlank(XServer& server);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_SCREENSHOT_H_
