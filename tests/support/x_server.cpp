/*
 * Starts an Xvfb, learns its display number through a pipe, and opens an Xlib connection that the
 * other harness functions share. The constructor returns only when the server accepts connections
 * and offers XTEST and XFIXES 2; otherwise it throws with what Xvfb printed. The destructor takes
 * things down in the opposite order, connection first and server second.
 */
#include "tests/support/x_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/internal.h"

namespace mozaru::e2e {
namespace {

using std::chrono::milliseconds;

}  // namespace

// When this throws, ~XServer does not run, because the object was never completed. The xvfb_
// member is still destroyed, but connection_ is a plain pointer, so later failures must close it
// by hand.
XServer::XServer(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) {
    Fail("XServer needs a positive size, not " + std::to_string(width) + "x" +
         std::to_string(height));
  }
  int display_pipe[2];
  if (pipe2(display_pipe, O_CLOEXEC) != 0) {
    Fail("pipe: " + std::string(std::strerror(errno)));
  }
  try {
    xvfb_.reset(new Process(
        {"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0",
         std::to_string(width) + "x" + std::to_string(height) + "x24",
         "-nolisten", "tcp", "-br", "-noreset"},
        {}, true, display_pipe[1]));
  } catch (...) {
    CloseFd(display_pipe[0]);
    CloseFd(display_pipe[1]);
    throw;
  }
  // The parent's copy of the write end must go, or the read below would never see end of file if
  // Xvfb died.
  CloseFd(display_pipe[1]);

  // Xvfb writes the display number once it accepts connections; end of
  // file means it died first. An ASan build on a busy machine is slow to
  // start, hence the generous limit.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::string number;
  bool complete = false;
  while (!complete && Clock::now() < deadline) {
    pollfd fd = {display_pipe[0], POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // duration_cast drops the fraction, so with 0.4 ms left the wait would be 0 and poll would
    // return at once; adding 1 rounds it up.
    const int ready = poll(&fd, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    // Read byte by byte up to the newline that ends the number: "99\n" gives "99" and the display
    // ":99". Digits without a newline count as a failure, since the number might be cut short.
    const ssize_t n = read(display_pipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      complete = true;
    } else {
      number += c;
    }
  }
  CloseFd(display_pipe[0]);
  if (!complete || number.empty()) {
    const std::optional<int> code = xvfb_->WaitExit(milliseconds(0));
    Fail("Xvfb did not report a display (" +
         (code ? "exited with " + std::to_string(*code)
               : std::string("still running")) +
         "); it printed:\n" + xvfb_->Output());
  }
  display_ = ":" + number;

  // Errors on the harness's connection must never end the test process.
  XSetErrorHandler(HandleXError);
  connection_ = XOpenDisplay(display_.c_str());
  if (connection_ == nullptr) {
    Fail("cannot connect to Xvfb on " + display_ + "; it printed:\n" +
         xvfb_->Output());
  }
  int event_base;
  int error_base;
  int major;
  int minor;
  if (!XTestQueryExtension(connection_, &event_base, &error_base, &major,
                           &minor)) {
    XCloseDisplay(connection_);
    connection_ = nullptr;
    Fail("Xvfb on " + display_ + " lacks the XTEST extension");
  }
  major = 6;
  minor = 0;
  if (!XFixesQueryExtension(connection_, &event_base, &error_base) ||
      !XFixesQueryVersion(connection_, &major, &minor) || major < 2) {
    XCloseDisplay(connection_);
    connection_ = nullptr;
    Fail("Xvfb on " + display_ + " lacks XFIXES 2 or later");
  }
}

XServer::~XServer() {
  // This must come before the signal: XCloseDisplay still talks to the server, and on a broken
  // connection Xlib's I/O error handling ends the whole test process.
  if (connection_ != nullptr) XCloseDisplay(connection_);
  // SIGTERM lets Xvfb remove its lock file and socket; the Process
  // destructor SIGKILLs it if it does not end.
  xvfb_->Signal(SIGTERM);
  if (!xvfb_->WaitExit(std::chrono::seconds(5))) {
    std::fprintf(stderr, "x_harness: Xvfb on %s ignored SIGTERM\n",
                 display_.c_str());
  }
}

std::map<std::string, std::string> XServer::ClientEnvironment() const {
  return {{"DISPLAY", display_}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}};
}

}  // namespace mozaru::e2e
