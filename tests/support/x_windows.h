// Looking up, reading and making X windows for end-to-end tests.
#ifndef MOZARU_TESTS_SUPPORT_X_WINDOWS_H_
#define MOZARU_TESTS_SUPPORT_X_WINDOWS_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/rgb.h"
#include "tests/support/x_server.h"

namespace mozaru::e2e {

// Windows. Functions that look windows up tolerate windows vanishing under
// them; functions given one window throw if it does not exist, except where
// noted.

// Viewable children of the root, bottom of the stack first.
std::vector<::Window> TopLevelWindows(XServer& server);
// Viewable children of parent, bottom of the stack first; empty when parent
// is gone.
std::vector<::Window> ChildWindows(XServer& server, ::Window parent);
// A viewable window whose _NET_WM_PID is pid. Top-level windows are searched
// first, then their descendants, so a window that was reparented into a host
// window is found too.
std::optional<::Window> WaitForWindow(XServer& server, pid_t pid,
                                      std::chrono::milliseconds timeout);
// A viewable window titled title_utf8, searched the same way.
std::optional<::Window> WaitForWindowNamed(XServer& server,
                                           const std::string& title_utf8,
                                           std::chrono::milliseconds timeout);

struct Geometry {
  int x, y, width, height;
  bool operator==(const Geometry&) const = default;
};
// The window's inside (without border) in root coordinates.
Geometry WindowGeometry(XServer& server, ::Window window);
// _NET_WM_NAME, else WM_NAME, as UTF-8; empty when it has neither.
std::string WindowTitle(XServer& server, ::Window window);
// WM_TRANSIENT_FOR; nullopt when unset or the window is gone.
std::optional<::Window> TransientFor(XServer& server, ::Window window);
std::optional<pid_t> WindowPid(XServer& server, ::Window window);
bool WindowExists(XServer& server, ::Window window);
bool WindowViewable(XServer& server, ::Window window);

// A plain mapped child of the root, painted in background; for example a
// preview host window for the saver to draw into.
::Window CreateWindow(XServer& server, int x, int y, int width, int height,
                      Rgb background = {0, 0, 0});
// Quietly does nothing for a window that is already gone.
void DestroyWindow(XServer& server, ::Window window);
// Draws a filled box onto a window, as any client may: it stays until the
// window's owner paints that area again. Synced.
void FillBox(XServer& server, ::Window window, int x, int y, int width,
             int height, Rgb colour);
// A WM_DELETE_WINDOW ClientMessage, as a window manager sends for the close
// button.
void RequestClose(XServer& server, ::Window window);
// Without a window manager nobody gives windows the keyboard focus; the
// server starts with PointerRoot focus, where keys go to the window under
// the pointer. This sets the focus explicitly.
void FocusWindow(XServer& server, ::Window window);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_X_WINDOWS_H_
