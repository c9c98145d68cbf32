#pragma once

#include <cairomm/surface.h>
#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/display.h"

namespace mozaru {

// The still picture shown inside the display settings' preview: a child
// window of the host's window, covering it from its top-left corner with the
// host's outer size, the picture stretched over it. The host's window is
// someone else's: the preview never maps or changes it, and shows when its
// owner shows it. It ends the program (via `on_closed`) when the host takes
// its window away.
class TPrvForm {
 public:
  // Gives nothing, and the reason in `error`, when `host` names no window
  // or an InputOnly one, in which nothing can be drawn.
  static std::unique_ptr<TPrvForm> Create(int32_t host,
                                          std::function<void()> on_closed,
                                          std::string* error);
  ~TPrvForm();
  TPrvForm(const TPrvForm&) = delete;
  TPrvForm& operator=(const TPrvForm&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  TPrvForm(GdkWindow* host, GdkWindow* window, std::function<void()> on_closed);
  static void HandleEvent(GdkEvent* event, gpointer data);
  void Paint();
  void FormResize(int width, int height);

  GdkWindow* host_ = nullptr;
  GdkWindow* window_ = nullptr;
  std::function<void()> on_closed_;
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace mozaru
