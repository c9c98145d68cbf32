#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/cairo_ref.h"
#include "platform/gtk/child_window.h"

namespace mozaru {

// The still picture shown inside the display settings' preview, stretched
// over a window inside the host's window (platform::ChildWindow). It ends
// the program (via `on_closed`) when the host takes its window away.
class TPrvForm {
 public:
  // Fails when `host` names no window or an InputOnly one, in which
  // nothing can be drawn.
  static Result<std::unique_ptr<TPrvForm>> Create(
      int32_t host, std::function<void()> on_closed);

 private:
  TPrvForm();
  void Paint(cairo_t* cr, int width, int height) const;

  platform::Surface picture_;
  std::unique_ptr<platform::ChildWindow> window_;
};

}  // namespace mozaru
