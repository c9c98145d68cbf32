// End-to-end test harness: a private Xvfb, child processes, window lookup,
// real input through XTest, screenshots and cursor checks.
//
// Everything here is meant for one test thread. Failures that leave a test
// unable to go on (Xvfb does not start, a program cannot be executed, a
// window that must exist does not) throw std::runtime_error with a message
// that says what went wrong; GoogleTest reports it as the test's failure.
// Everything that waits takes a timeout.
#ifndef MOZARU_TESTS_E2E_X_HARNESS_H_
#define MOZARU_TESTS_E2E_X_HARNESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The same declarations as Xlib's, so that including this header does not
// drag in Xlib's macros (None, Bool, Status, True, False).
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;

namespace mozaru::e2e {

// A child process with its own argv and additions to this process's
// environment. The program is looked up on PATH when argv[0] has no slash.
// With capture_output, stdout and stderr go into one pipe that a reader
// thread drains, so a chatty child never blocks on a full pipe; otherwise
// the child shares this process's stdout and stderr.
//
// The child gets PR_SET_PDEATHSIG(SIGKILL), so a test that crashes takes its
// children with it. The kernel ties that to the thread that started the
// child: create a Process on a thread that outlives it.
class Process {
 public:
  explicit Process(std::vector<std::string> argv,
                   std::map<std::string, std::string> env = {},
                   bool capture_output = true);
  // SIGKILLs the child if it has not been reaped yet, then reaps it.
  ~Process();

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // The exit code once the child has exited (128 + signal number for a
  // death by signal); nullopt when it is still running after the timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // Does nothing once the child has been reaped, so a recycled PID is never
  // hit.
  void Signal(int sig);
  // Whether the child has a handler of its own for sig (SigCgt in
  // /proc/PID/status): from then on the signal is the program's business.
  bool Catches(int sig);
  // Everything the child wrote to stdout and stderr so far; empty without
  // capture.
  std::string Output();

 private:
  friend class XServer;
  // Leaves inherited_fd open across exec (Xvfb's -displayfd).
  Process(std::vector<std::string> argv, std::map<std::string, std::string> env,
          bool capture_output, int inherited_fd);

  void Reap(bool block);
  // Moves whatever the pipe holds into output_; output_mutex_ must be held.
  // Returns false at end of file.
  bool DrainLocked();
  void ReadLoop();

  std::string program_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  int output_fd_ = -1;
  int stop_fds_[2] = {-1, -1};
  std::mutex output_mutex_;
  std::string output_;
  std::thread reader_;
};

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
  // What Xvfb has printed so far, for failure messages.
  std::string ServerOutput() { return xvfb_->Output(); }

 private:
  int width_;
  int height_;
  std::string display_;
  std::unique_ptr<Process> xvfb_;
  ::Display* connection_ = nullptr;
};

// Polls condition about every 10 ms until it holds or the timeout passes;
// returns its last result. The condition is checked at least once.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout);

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

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A plain mapped child of the root, painted in background; for example a
// preview host window for the saver to draw into.
::Window CreateWindow(XServer& server, int x, int y, int width, int height,
                      Rgb background = {0, 0, 0});
// Quietly does nothing for a window that is already gone.
void DestroyWindow(XServer& server, ::Window window);
// A WM_DELETE_WINDOW ClientMessage, as a window manager sends for the close
// button.
void RequestClose(XServer& server, ::Window window);
// Without a window manager nobody gives windows the keyboard focus; the
// server starts with PointerRoot focus, where keys go to the window under
// the pointer. This sets the focus explicitly.
void FocusWindow(XServer& server, ::Window window);

// Real input through XTest, in root coordinates; each call returns after
// the server has processed the events.
void MoveMouse(XServer& server, int x, int y);
// Moves, presses and releases.
void Click(XServer& server, int x, int y, int button = 1);
// Button 4 (up) or 5 (down) at (x, y).
void Wheel(XServer& server, int x, int y, bool up);
// A keysym name as XStringToKeysym knows it ("a", "A", "Return", "Escape",
// "space", "5", "F1"), optionally with modifiers joined by '+': "ctrl+q",
// "shift+Tab", "alt+F4". Shift is added when the keysym sits on the shifted
// level of its key. Throws for a name that no key of the server produces.
void PressKey(XServer& server, const std::string& keys);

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

#endif  // MOZARU_TESTS_E2E_X_HARNESS_H_
