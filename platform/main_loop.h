#pragma once

#include <glib.h>

#include "platform/handle.h"

namespace mozaru::platform {

using MainLoop = Handle<GMainLoop, g_main_loop_ref, g_main_loop_unref>;

// A main loop on GLib's default context, not yet running.
inline MainLoop NewMainLoop() {
  return MainLoop::Adopt(g_main_loop_new(nullptr, FALSE));
}

}  // namespace mozaru::platform
