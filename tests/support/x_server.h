// A private Xvfb for end-to-end tests and the harness's connection to it.
#ifndef MOZARU_TESTS_SUPPORT_X_SERVER_H_
#define MOZARU_TESTS_SUPPORT_X_SERVER_H_

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "tests/support/process.h"

// The same declarations as Xlib's, so that including this header does not
// drag in Xlib's macros (None, Bool, Status, True, False).
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;

namespace mozaru::e2e {

// How long a test waits for a program it started under a private X server
// to come to a state (a window, a picture, its end) before it fails: enough
// for a busy machine and a sanitizer build.
constexpr std::chrono::milliseconds kXTimeout{15000};

// A private Xvfb on a display number that it picks itself (-displayfd), so
// parallel tests never race for one. The root window is black (-br) so that
// screenshots of uncovered areas are predictable. There is no window
// manager: top-level windows are direct children of the root.
class XServer {
 public:
  explicit XServer(int width = 1920, int height = 1080);
  // Closes the harness's connection, asks Xvfb to end and SIGKILLs it if it
  // has not within a few seconds.
  ~XServer();

  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  // What a GTK program needs to run on this server, for Process's env:
  // DISPLAY, GDK_BACKEND=x11 (a developer's WAYLAND_DISPLAY would otherwise
  // win) and NO_AT_BRIDGE=1 (no accessibility bus to wait for).
  std::map<std::string, std::string> ClientEnvironment() const;
  // The harness's own Xlib connection, for tests that need raw Xlib.
  ::Display* connection() { return connection_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The Xvfb process, for measuring it.
  pid_t pid() const { return xvfb_->pid(); }
  // What Xvfb has printed so far, for failure messages.
  std::string ServerOutput() { return xvfb_->Output(); }

 private:
  int width_;
  int height_;
  std::string display_;
  std::unique_ptr<Process> xvfb_;
  ::Display* connection_ = nullptr;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_X_SERVER_H_
