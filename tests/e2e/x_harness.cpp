/*
 * Runs programs under a private Xvfb display and lets tests watch and drive them from outside,
 * through an X connection of the harness's own. An XServer starts Xvfb as a Process, learns its
 * display number over an inherited pipe and opens the connection that the window, input and
 * screenshot functions use. Its ClientEnvironment is what a Process needs to put a program on that
 * display. Queries run inside an ErrorTrap, which shares Xlib's one process-wide error handler, so
 * a window that disappears becomes a return value or an exception. Waiting is done by polling
 * against a deadline, and setup failures are thrown as std::runtime_error.
 */
#include "tests/e2e/x_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace mozaru::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// ResolveProgram.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("x_harness: " + what);
}

std::string Hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

// Cuts the last pause of a polling loop short: with a step of 10 ms and 3 ms left it sleeps 3 ms,
// so the caller gets one more look right at its deadline.
void SleepAtMost(milliseconds step, Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return;
  std::this_thread::sleep_for(std::min<Clock::duration>(step, left));
}

// Setting the descriptor to -1 makes a second call harmless, so the cleanup paths can close
// everything without tracking what was opened or already closed.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// --- Child processes -------------------------------------------------------

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  // Directories pass access(X_OK) too, hence the test for a regular file.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Resolved before fork so that a missing program is reported here, with its
// name, instead of as a child exiting with 127.
std::string ResolveProgram(const std::string& name, const std::string& path) {
  // As in a shell, a name with a slash bypasses PATH. It isn't checked here; if it cannot be run,
  // execve's error comes back through the exec pipe.
  if (name.find('/') != std::string::npos) return name;
  size_t start = 0;
  // The comparison includes path.size() so that a trailing colon still yields its empty entry,
  // which stands for the current folder. "/bin:" gives "/bin" with start 0, then "" with start 5,
  // and start 6 ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  Fail("cannot find '" + name + "' on PATH " + path);
}

// Runs in the forked child, so it sticks to async-signal-safe calls. An
// exec failure is reported through exec_fd, which closes by itself on a
// successful exec.
[[noreturn]] void ExecChild(const char* path, char* const argv[],
                            char* const envp[], int output_fd, int inherited_fd,
                            int exec_fd, pid_t parent) {
  // Sends errno to the parent, whose constructor is blocked reading the other end. _exit skips the
  // exit handlers and the flushing of stdio buffers, which in a forked child are copies of the
  // parent's and would be written twice.
  auto fail = [exec_fd](int error) {
    [[maybe_unused]] ssize_t ignored = write(exec_fd, &error, sizeof error);
    _exit(127);
  };
  // Ties the child's life to the tests: the kernel kills it when its parent goes away, even by a
  // crash that runs no destructors. Linux counts the thread that forked as the parent, so a
  // Process should be created on a thread that outlives it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  // The parent may have died before the line above took effect.
  if (getppid() != parent) _exit(127);

  // Ignored signals and the signal mask survive exec; the child should
  // start as if from a shell.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  // The calls for SIGKILL and SIGSTOP fail, as their action cannot be changed, and the results are
  // ignored for that reason.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &action, nullptr);

  // A child must never read the terminal the tests were started from.
  const int null_fd = open("/dev/null", O_RDONLY);
  // dup2 clears close-on-exec on the copy, so descriptors 0, 1 and 2 survive the exec although
  // their sources don't.
  if (null_fd < 0 || dup2(null_fd, 0) < 0) fail(errno);
  // Without capturing, output_fd is -1 and the child goes on writing to the tests' own stdout and
  // stderr.
  if (output_fd >= 0 && (dup2(output_fd, 1) < 0 || dup2(output_fd, 2) < 0)) {
    fail(errno);
  }
  // Whatever else the test process has open stays out of the child.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // The fallback for a kernel that lacks this form of close_range marks descriptors one by one,
    // up to the soft limit, or up to 4096 if that limit is infinite or 65536 and above.
    // Descriptors are marked rather than closed because exec_fd is still needed to report a
    // failing execve.
    struct rlimit limit;
    int max_fd = 4096;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 65536) {
      max_fd = static_cast<int>(limit.rlim_cur);
    }
    for (int fd = 3; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Has to follow the sweep above, which set close-on-exec on this descriptor as well.
  if (inherited_fd >= 0 && fcntl(inherited_fd, F_SETFD, 0) != 0) fail(errno);
  execve(path, argv, envp);
  // Reached only when execve failed, since a successful one does not return.
  fail(errno);
  _exit(127);
}

// --- Xlib errors -------------------------------------------------------------

// Collects the errors of the requests made while it lives, so that a window
// vanishing under a query is an answer rather than the end of the test
// process (Xlib's default handler exits).
class ErrorTrap;
// The innermost living trap, or null. It is a plain global without a lock, so traps and the X
// calls they cover belong on one thread.
ErrorTrap* active_trap = nullptr;

int HandleXError(::Display* display, XErrorEvent* event);

class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* display) : display_(display) {
    // Requests are buffered and their errors arrive later. Syncing first delivers the errors of
    // earlier requests to the handler that was in place when they were made, instead of charging
    // them to this trap.
    XSync(display_, False);
    previous_handler_ = XSetErrorHandler(HandleXError);
    previous_ = active_trap;
    active_trap = this;
  }
  // Restores the outer trap and handler on every way out of the scope, exceptions included. Nested
  // traps have to finish in reverse order of creation, because each puts back what it found.
  ~ErrorTrap() {
    if (!finished_) Finish();
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // The first error's code, 0 when every request succeeded.
  int Finish() {
    // Waits until the server has dealt with everything sent so far. Without it an error could
    // arrive after the old handler is back and this would return 0 for a failed request.
    XSync(display_, False);
    active_trap = previous_;
    XSetErrorHandler(previous_handler_);
    finished_ = true;
    return error_code_;
  }

  // Meaningful after Finish; before that, errors may still be on their way.
  std::string Describe() const {
    if (error_code_ == 0) return "no error";
    char text[128];
    XGetErrorText(display_, error_code_, text, sizeof text);
    return std::string(text) + " (request " + std::to_string(request_code_) +
           ")";
  }

 private:
  friend int HandleXError(::Display* display, XErrorEvent* event);

  ::Display* display_;
  ErrorTrap* previous_;
  XErrorHandler previous_handler_;
  bool finished_ = false;
  // Only the first error is kept, since later ones are often mere consequences of it.
  int error_code_ = 0;
  int request_code_ = 0;
};

int HandleXError(::Display* display, XErrorEvent* event) {
  // The handler serves the whole process, so the display is compared as well: an error on another
  // connection must not make a trapped request look failed. Whatever no trap claims is printed,
  // and the program carries on.
  if (active_trap != nullptr && active_trap->display_ == display) {
    if (active_trap->error_code_ == 0) {
      active_trap->error_code_ = event->error_code;
      active_trap->request_code_ = event->request_code;
    }
    return 0;
  }
  char text[128];
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr,
               "x_harness: ignored X error: %s (request %d, resource %s)\n",
               text, event->request_code, Hex(event->resourceid).c_str());
  return 0;
}

// --- Windows -----------------------------------------------------------------

::Window Root(::Display* display) { return DefaultRootWindow(display); }

// False has the server create an atom it does not know yet, so the result is usable as a property
// type. None would be zero, which XGetWindowProperty takes as "any type".
Atom Intern(::Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

// Viewable children, bottom of the stack first; empty for a vanished window.
std::vector<::Window> ViewableChildren(::Display* display, ::Window parent) {
  ::Window root;
  ::Window parent_of_parent;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &parent_of_parent, &children,
                  &count)) {
    return {};
  }
  std::vector<::Window> viewable;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A child may be destroyed between XQueryTree and this call; the call then fails and the child
    // is left out.
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      viewable.push_back(children[i]);
    }
  }
  // With no children Xlib leaves the pointer null, which XFree should not be given.
  if (children != nullptr) XFree(children);
  return viewable;
}

// Breadth first from the top-level windows, topmost first on each level.
std::optional<::Window> FindViewable(
    XServer& server, const std::function<bool(::Window)>& matches) {
  ::Display* display = server.connection();
  // Covers the requests made by matches as well, so the predicates passed in need no trap of their
  // own.
  ErrorTrap trap(display);
  std::deque<::Window> queue;
  auto enqueue_children = [&](::Window parent) {
    const std::vector<::Window> children = ViewableChildren(display, parent);
    // ViewableChildren lists the bottom window first, so the reverse iterators put the topmost in
    // front. With B stacked above A the queue becomes B, A; their children are appended behind
    // both, which makes the search breadth first.
    queue.insert(queue.end(), children.rbegin(), children.rend());
  };
  enqueue_children(Root(display));
  while (!queue.empty()) {
    const ::Window window = queue.front();
    queue.pop_front();
    if (matches(window)) return window;
    enqueue_children(window);
  }
  return std::nullopt;
}

// Searches the whole tree afresh on each attempt, as windows may come, go or gain their properties
// between two looks. The result of WaitUntil can be dropped because found is empty exactly when
// time ran out.
std::optional<::Window> PollForWindow(
    XServer& server, milliseconds timeout,
    const std::function<bool(::Window)>& matches) {
  std::optional<::Window> found;
  WaitUntil(
      [&] {
        found = FindViewable(server, matches);
        return found.has_value();
      },
      timeout);
  return found;
}

// The raw bytes of an 8-bit property of the given type.
std::optional<std::string> ReadString(::Display* display, ::Window window,
                                      Atom property, Atom type) {
  Atom actual_type;
  int actual_format;
  unsigned long items;
  unsigned long bytes_after;
  unsigned char* data = nullptr;
  // The length is given in 32-bit units, so up to 262144 bytes are read and anything longer is cut
  // off.
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type,
                         &actual_type, &actual_format, &items, &bytes_after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::string> result;
  // The call also reports Success for a missing property or one of another type, with actual_type
  // telling the difference. Both end as nullopt here.
  if (data != nullptr && actual_type == type && actual_format == 8) {
    result.emplace(reinterpret_cast<const char*>(data), items);
  }
  if (data != nullptr) XFree(data);
  return result;
}

// Gives the first item of a CARDINAL property, or nullopt if the property is missing, empty or of
// another type or format, or if the window is gone.
std::optional<long> ReadCardinal(::Display* display, ::Window window,
                                 Atom property) {
  Atom actual_type;
  int actual_format;
  unsigned long items;
  unsigned long bytes_after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL,
                         &actual_type, &actual_format, &items, &bytes_after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<long> result;
  // Xlib hands 32-bit items over as longs.
  if (data != nullptr && actual_type == XA_CARDINAL && actual_format == 32 &&
      items >= 1) {
    result = *reinterpret_cast<const long*>(data);
  }
  if (data != nullptr) XFree(data);
  return result;
}

std::string Latin1ToUtf8(const std::string& text) {
  std::string utf8;
  for (unsigned char c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xe9
      // becomes 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9, the UTF-8 form of é.
      utf8 += static_cast<char>(0xc0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return utf8;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, converting it according to
// its encoding. A window without a title and one that has vanished both give an empty string. It
// sets no trap itself, so callers hold one.
std::string TitleOf(::Display* display, ::Window window) {
  const Atom utf8 = Intern(display, "UTF8_STRING");
  if (auto name =
          ReadString(display, window, Intern(display, "_NET_WM_NAME"), utf8)) {
    return *name;
  }
  XTextProperty property;
  if (!XGetWMName(display, window, &property) || property.value == nullptr) {
    return "";
  }
  const std::string raw(reinterpret_cast<const char*>(property.value),
                        property.nitems);
  // Stays as it is for a UTF8_STRING property, and also when the conversion below fails.
  std::string title = raw;
  if (property.encoding == XA_STRING) {
    title = Latin1ToUtf8(raw);
  } else if (property.encoding != utf8) {
    char** list = nullptr;
    int count = 0;
    // A negative result is a failure. A positive one counts characters that could not be
    // converted, and the text is still used.
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= 0 &&
        list != nullptr) {
      title.clear();
      for (int i = 0; i < count; ++i) title += list[i];
      XFreeStringList(list);
    }
  }
  XFree(property.value);
  return title;
}

// Makes a wrong window id fail loudly, naming the caller, where the query itself would give an
// empty answer. The window can still go right after this check.
void RequireWindow(XServer& server, ::Window window, const char* caller) {
  if (!WindowExists(server, window)) {
    Fail(std::string(caller) + ": window " + Hex(window) + " does not exist");
  }
}

// --- Input -------------------------------------------------------------------

KeyCode KeycodeFor(::Display* display, KeySym keysym, bool* needs_shift) {
  int min_code;
  int max_code;
  XDisplayKeycodes(display, &min_code, &max_code);
  int per_code = 0;
  // One flat table with per_code keysyms for each key. With min_code 8 and per_code 7, level 1 of
  // key 38 is at (38 - 8) * 7 + 1 = 211.
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code),
                                    max_code - min_code + 1, &per_code);
  if (map == nullptr) return 0;
  // Zero is not a valid keycode and means "not found" here and in the callers. Only levels 0 and 1
  // are searched, the ones reachable with no modifier or with Shift. needs_shift is written only
  // on a match, so callers initialise it.
  KeyCode found = 0;
  // The unshifted level first, so "a" never comes out as Shift+something.
  for (int level = 0; level < std::min(per_code, 2) && found == 0; ++level) {
    for (int code = min_code; code <= max_code; ++code) {
      if (map[(code - min_code) * per_code + level] == keysym) {
        found = static_cast<KeyCode>(code);
        *needs_shift = level == 1;
        break;
      }
    }
  }
  XFree(map);
  return found;
}

KeyCode ModifierKeycode(::Display* display, const std::string& name) {
  static const std::map<std::string, std::string> kAliases = {
      {"ctrl", "Control_L"}, {"control", "Control_L"}, {"shift", "Shift_L"},
      {"alt", "Alt_L"},      {"super", "Super_L"},     {"meta", "Meta_L"}};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // Aliases match in any case, so "Ctrl" finds Control_L. Other names go to Xlib as written,
  // because keysym names are case-sensitive.
  const auto alias = kAliases.find(lower);
  const std::string keysym_name =
      alias != kAliases.end() ? alias->second : name;
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  bool shift = false;
  const KeyCode code =
      keysym == NoSymbol ? 0 : KeycodeFor(display, keysym, &shift);
  if (code == 0) Fail("PressKey: no key for modifier '" + name + "'");
  return code;
}

// The sync returns once the server has processed the event, which keeps presses and releases in
// order. The program under test may not have handled it yet, so tests wait for the effect.
void FakeKey(::Display* display, KeyCode code, bool press) {
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  XSync(display, False);
}

void FakeButton(::Display* display, unsigned int button, bool press) {
  XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
  XSync(display, False);
}

// --- Screenshots -------------------------------------------------------------

int MaskShift(unsigned long mask) {
  // Counts the zero bits below the mask: 0xff00 gives 8. The test for zero keeps an empty mask
  // from looping forever.
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Stretches a channel of any width to 0..255. With mask 0xf800 a full channel of 31 gives 31 * 255
// / 31 = 255, and 16 gives 131. An empty mask would divide by zero, so it is answered first.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = MaskShift(mask);
  const unsigned long max = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

// The opposite of Channel, rounding to the nearest step: 128 under mask 0xf800 is (128 * 31 + 127)
// / 255 = 16, shifted to 0x8000. With an 8-bit mask the value passes unchanged.
unsigned long PixelOf(unsigned long value, unsigned long mask) {
  const int shift = MaskShift(mask);
  return ((value * (mask >> shift) + 127) / 255) << shift;
}

// Reads from the root window, so the picture holds what is visible in that rectangle, including
// other windows lying on top; the pointer is not part of it. The rectangle has to lie inside the
// screen, or the server refuses it and this throws.
Screenshot Capture(XServer& server, int x, int y, int width, int height) {
  ::Display* display = server.connection();
  ErrorTrap trap(display);
  XImage* image = XGetImage(display, Root(display), x, y, width, height,
                            AllPlanes, ZPixmap);
  // Finished before the null check so that Describe has the server's error to report.
  trap.Finish();
  if (image == nullptr) {
    Fail("cannot read the screen at " + std::to_string(x) + "," +
         std::to_string(y) + " size " + std::to_string(width) + "x" +
         std::to_string(height) + ": " + trap.Describe());
  }
  std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
  // The usual layout of a 24-bit screen, read directly because XGetPixel is a function call per
  // pixel. Pixel 0xff8000 lies in memory as 00 80 ff 00, so bytes 2, 1 and 0 are red, green and
  // blue: {255, 128, 0}.
  const bool packed = image->bits_per_pixel == 32 &&
                      image->byte_order == LSBFirst &&
                      image->red_mask == 0xff0000 &&
                      image->green_mask == 0xff00 && image->blue_mask == 0xff;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      Rgb& out = pixels[static_cast<size_t>(row) * width + column];
      if (packed) {
        // Rows are found through bytes_per_line, as they may be padded beyond width * 4.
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

// --- Process -----------------------------------------------------------------

Process::Process(std::vector<std::string> argv,
                 std::map<std::string, std::string> env, bool capture_output)
    : Process(std::move(argv), std::move(env), capture_output, -1) {}

// Returns only once the program is really running, or throws with the reason. A throwing
// constructor gets no destructor call, so each failure path below closes its descriptors and reaps
// the child by hand.
Process::Process(std::vector<std::string> argv,
                 std::map<std::string, std::string> env, bool capture_output,
                 int inherited_fd) {
  if (argv.empty()) Fail("Process needs at least a program name");
  program_ = argv[0];

  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string pair = *entry;
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      merged.emplace(pair.substr(0, equals), pair.substr(equals + 1));
    }
  }
  // The caller's variables replace inherited ones of the same name. PATH is then looked up in the
  // merged set, so a PATH passed in env decides which program is found.
  for (auto& [name, value] : env) merged[name] = value;
  const auto path_entry = merged.find("PATH");
  const std::string path = ResolveProgram(
      argv[0], path_entry != merged.end() ? path_entry->second
                                          : "/usr/local/bin:/usr/bin:/bin");

  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : merged) {
    env_strings.push_back(name + "=" + value);
  }
  // Pointers are taken only after env_strings is complete: a push_back could move the strings and
  // leave earlier pointers dangling.
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argvp;
  for (std::string& arg : argv) argvp.push_back(arg.data());
  argvp.push_back(nullptr);

  // Tells a successful exec from a failed one. Success closes the child's write end and the parent
  // reads end of file; failure sends the errno first.
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    Fail("pipe: " + std::string(std::strerror(errno)));
  }
  int output_pipe[2] = {-1, -1};
  if (capture_output && (pipe2(output_pipe, O_CLOEXEC) != 0 ||
                         pipe2(stop_fds_, O_CLOEXEC) != 0)) {
    // Saved because the close calls below may overwrite errno.
    const int error = errno;
    CloseFd(exec_pipe[0]);
    CloseFd(exec_pipe[1]);
    CloseFd(output_pipe[0]);
    CloseFd(output_pipe[1]);
    Fail("pipe: " + std::string(std::strerror(error)));
  }

  // Taken before fork so that the child can compare it with getppid and notice a parent that died
  // in between.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    ExecChild(path.c_str(), argvp.data(), envp.data(), output_pipe[1],
              inherited_fd, exec_pipe[1], parent);
  }
  const int fork_error = errno;
  // The parent's copies of the write ends have to go. With exec_pipe's still open the read below
  // would never see end of file, and with output_pipe's the reader thread would never see the
  // output end.
  CloseFd(exec_pipe[1]);
  CloseFd(output_pipe[1]);

  int exec_error = 0;
  if (pid_ > 0) {
    ssize_t n;
    do {
      n = read(exec_pipe[0], &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    // Anything but a full int means that the pipe closed without a report, so the exec succeeded.
    if (n != static_cast<ssize_t>(sizeof exec_error)) exec_error = 0;
  }
  CloseFd(exec_pipe[0]);

  if (pid_ < 0 || exec_error != 0) {
    // The child has exited or is about to, so this wait is short and leaves no zombie behind.
    if (pid_ > 0) Reap(true);
    CloseFd(output_pipe[0]);
    CloseFd(stop_fds_[0]);
    CloseFd(stop_fds_[1]);
    Fail("cannot start " + path + ": " +
         std::strerror(pid_ < 0 ? fork_error : exec_error));
  }

  if (capture_output) {
    output_fd_ = output_pipe[0];
    // Output and the reader thread both read until nothing is left while holding output_mutex_. A
    // blocking read would keep the lock until the child wrote again.
    fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
    // Started last, since it uses both output_fd_ and stop_fds_. It keeps the pipe from filling
    // up, which would block a child that prints a lot. It holds this, so the object must stay in
    // place while the thread runs.
    reader_ = std::thread([this] { ReadLoop(); });
  }
}

Process::~Process() {
  // An unreaped child still owns its pid, so the kill cannot hit another process.
  if (!exit_code_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (reader_.joinable()) {
    // The child is gone, but a grandchild may still hold the pipe open, so
    // the reader is told to stop rather than waited on for end of file.
    const char stop = 0;
    [[maybe_unused]] ssize_t ignored = write(stop_fds_[1], &stop, 1);
    reader_.join();
  }
  // Closed after the join, because the reader polls these descriptors until it ends.
  CloseFd(output_fd_);
  CloseFd(stop_fds_[0]);
  CloseFd(stop_fds_[1]);
}

// The one place that sets exit_code_, which then stays fixed so that the pid is not waited for
// twice. Without blocking, waitpid returns 0 for a running child and nothing changes. A death by
// signal is reported as a shell does: SIGKILL, 9, becomes 137.
void Process::Reap(bool block) {
  if (exit_code_) return;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == pid_) {
    exit_code_ =
        WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  } else if (result < 0) {
    // Someone else reaped it (SIGCHLD ignored); its code is lost.
    std::fprintf(stderr, "x_harness: cannot wait for %s (pid %d): %s\n",
                 program_.c_str(), pid_, std::strerror(errno));
    exit_code_ = -1;
  }
}

bool Process::Running() {
  Reap(false);
  return !exit_code_;
}

// Gives nullopt while the program still runs at the deadline. A timeout of 0 checks once without
// sleeping.
std::optional<int> Process::WaitExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Reap(false);
    if (exit_code_) return exit_code_;
    if (Clock::now() >= deadline) return std::nullopt;
    SleepAtMost(milliseconds(5), deadline);
  }
}

void Process::Signal(int sig) {
  // Once the child is reaped its pid may belong to another process, so nothing is sent.
  if (!exit_code_) kill(pid_, sig);
}

bool Process::Catches(int sig) {
  if (!Running()) return false;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // The mask is hexadecimal and follows the 7 characters of "SigCgt:"; strtoull skips the blank
    // space between. Signal n has bit n - 1, so a handler for SIGTERM, 15, shows as 0x4000.
    // Signals that are ignored or left at their default have no bit here.
    const unsigned long long caught =
        std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caught >> (sig - 1)) & 1;
  }
  return false;
}

std::string Process::Output() {
  std::lock_guard<std::mutex> lock(output_mutex_);
  // Reads what is waiting in the pipe itself instead of relying on the reader thread having woken
  // up, so text written just before an exit is included. Without capturing there is no descriptor
  // and the result is empty.
  if (output_fd_ >= 0) DrainLocked();
  return output_;
}

// Needs output_mutex_ held by the caller. True means that the pipe is empty for now, false that it
// reached end of file or failed and the reader can stop.
bool Process::DrainLocked() {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return false;
    } else if (errno != EINTR) {
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }
}

void Process::ReadLoop() {
  for (;;) {
    // Waits without the lock, so Output can get in at any time. If Output took the data first, the
    // drain finds an empty pipe and the loop waits again.
    pollfd fds[2] = {{output_fd_, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the output, so a grandchild that keeps printing cannot delay the
    // destructor.
    if (fds[1].revents != 0) return;
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (!DrainLocked()) return;
  }
}

// --- XServer -----------------------------------------------------------------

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
    // With -displayfd Xvfb picks a free display number itself and writes it to the given
    // descriptor. That end of the pipe is therefore passed as inherited_fd too, which keeps it
    // open across the exec under the same number.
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
  // Only Xvfb may hold the write end now; otherwise its death would not show as end of file below.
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
    // The cast drops fractions of a millisecond, and the added 1 keeps the last wait from becoming
    // a busy loop with timeout 0.
    const int ready = poll(&fd, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    const ssize_t n = read(display_pipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The newline marks the number as complete: "99" and a newline make the display ":99", while
    // digits cut off by end of file are rejected.
    if (c == '\n') {
      complete = true;
    } else {
      number += c;
    }
  }
  CloseFd(display_pipe[0]);
  if (!complete || number.empty()) {
    // A timeout of 0 only asks whether Xvfb has already exited, for the message.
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
    // Closed here because the destructor does not run for a constructor that throws.
    XCloseDisplay(connection_);
    connection_ = nullptr;
    Fail("Xvfb on " + display_ + " lacks the XTEST extension");
  }
  // These go in as the version the client asks for and come back as the one the server agreed to,
  // which is what the check for 2 looks at.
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
  // Comes before Xvfb is stopped: Xlib treats a lost connection as fatal and would exit the test
  // process.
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
  // Process lays these over the inherited environment. GDK_BACKEND holds GTK to X11 even when the
  // tests run inside a Wayland session, and NO_AT_BRIDGE keeps it from starting the accessibility
  // bridge.
  return {{"DISPLAY", display_}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}};
}

// --- Waiting -----------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  // The condition is tested before the clock, so it runs at least once even with a timeout of 0,
  // and once more after the final sleep.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    SleepAtMost(milliseconds(10), deadline);
  }
}

// --- Windows -----------------------------------------------------------------

std::vector<::Window> TopLevelWindows(XServer& server) {
  ErrorTrap trap(server.connection());
  return ViewableChildren(server.connection(), Root(server.connection()));
}

std::vector<::Window> ChildWindows(XServer& server, ::Window parent) {
  ErrorTrap trap(server.connection());
  return ViewableChildren(server.connection(), parent);
}

std::optional<::Window> WaitForWindow(XServer& server, pid_t pid,
                                      milliseconds timeout) {
  // Looked up once, outside the predicate that runs for every window on every attempt.
  const Atom net_wm_pid = Intern(server.connection(), "_NET_WM_PID");
  return PollForWindow(server, timeout, [&](::Window window) {
    // A window without the property gives an empty optional, which equals no pid. If several
    // windows match, the first in FindViewable's order wins.
    return ReadCardinal(server.connection(), window, net_wm_pid) == pid;
  });
}

std::optional<::Window> WaitForWindowNamed(XServer& server,
                                           const std::string& title_utf8,
                                           milliseconds timeout) {
  // The whole title has to match, byte for byte in UTF-8.
  return PollForWindow(server, timeout, [&](::Window window) {
    return TitleOf(server.connection(), window) == title_utf8;
  });
}

Geometry WindowGeometry(XServer& server, ::Window window) {
  ::Display* display = server.connection();
  ErrorTrap trap(display);
  XWindowAttributes attributes;
  int x = 0;
  int y = 0;
  ::Window child;
  // The position in the attributes is relative to the parent, so the window's origin is translated
  // to the root. A borderless child at 10,20 in a window at 100,50 comes out as 110,70.
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, Root(display), 0, 0, &x, &y,
                             &child)) {
    Fail("WindowGeometry: window " + Hex(window) + " does not exist");
  }
  return {x, y, attributes.width, attributes.height};
}

std::string WindowTitle(XServer& server, ::Window window) {
  RequireWindow(server, window, "WindowTitle");
  ErrorTrap trap(server.connection());
  return TitleOf(server.connection(), window);
}

std::optional<::Window> TransientFor(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  ::Window owner = 0;
  // A missing hint, a vanished window and an owner of None all mean "no owner".
  if (!XGetTransientForHint(server.connection(), window, &owner) ||
      owner == 0) {
    return std::nullopt;
  }
  return owner;
}

std::optional<pid_t> WindowPid(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  const std::optional<long> pid = ReadCardinal(
      server.connection(), window, Intern(server.connection(), "_NET_WM_PID"));
  if (!pid) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

bool WindowExists(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  XWindowAttributes attributes;
  // The request makes a round trip, so the answer is the server's current state.
  return XGetWindowAttributes(server.connection(), window, &attributes) != 0;
}

bool WindowViewable(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  XWindowAttributes attributes;
  // IsViewable asks for mapped ancestors too; a mapped window inside an unmapped one gives false.
  return XGetWindowAttributes(server.connection(), window, &attributes) &&
         attributes.map_state == IsViewable;
}

::Window CreateWindow(XServer& server, int x, int y, int width, int height,
                      Rgb background) {
  ::Display* display = server.connection();
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  // Built through the visual's masks, so the colour fits the screen's own pixel layout: {255, 128,
  // 0} becomes 0xff8000 on the common 24-bit one.
  const unsigned long pixel = PixelOf(background.r, visual->red_mask) |
                              PixelOf(background.g, visual->green_mask) |
                              PixelOf(background.b, visual->blue_mask);
  ErrorTrap trap(display);
  const ::Window window = XCreateSimpleWindow(display, Root(display), x, y,
                                              width, height, 0, 0, pixel);
  XMapWindow(display, window);
  // The window id is chosen on the client's side before the server has agreed, so a refused window
  // shows up only here, after the sync.
  if (trap.Finish() != 0) {
    Fail("CreateWindow " + std::to_string(width) + "x" +
         std::to_string(height) + ": " + trap.Describe());
  }
  return window;
}

void DestroyWindow(XServer& server, ::Window window) {
  // Nobody asks the trap for its result, so destroying a window that is already gone is no error.
  // Its sync also makes sure that the request has been carried out on return.
  ErrorTrap trap(server.connection());
  XDestroyWindow(server.connection(), window);
}

// Asks the way a window manager does, with a WM_DELETE_WINDOW message that the program may act on
// or refuse. On return the message has been sent, but the window need not be closed.
void RequestClose(XServer& server, ::Window window) {
  ::Display* display = server.connection();
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern(display, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(Intern(display, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  ErrorTrap trap(display);
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(display, window, False, NoEventMask, &event);
  if (trap.Finish() != 0) {
    Fail("RequestClose: window " + Hex(window) + ": " + trap.Describe());
  }
}

void FocusWindow(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  // The server refuses a window that is not viewable, so wait for it to be shown first. If the
  // window goes later, focus reverts to whatever is under the pointer.
  XSetInputFocus(server.connection(), window, RevertToPointerRoot, CurrentTime);
  if (trap.Finish() != 0) {
    Fail("FocusWindow: window " + Hex(window) + ": " + trap.Describe());
  }
}

// --- Input -------------------------------------------------------------------

void MoveMouse(XServer& server, int x, int y) {
  ::Display* display = server.connection();
  // The position is absolute on the screen, not relative to a window.
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

void Click(XServer& server, int x, int y, int button) {
  MoveMouse(server, x, y);
  FakeButton(server.connection(), static_cast<unsigned int>(button), true);
  FakeButton(server.connection(), static_cast<unsigned int>(button), false);
}

void Wheel(XServer& server, int x, int y, bool up) {
  // X reports the wheel as buttons 4 and 5, so a click is one notch.
  Click(server, x, y, up ? 4 : 5);
}

void PressKey(XServer& server, const std::string& keys) {
  ::Display* display = server.connection();
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t plus = keys.find('+', start);
    // For the last part plus is npos, and substr limits the huge length to the end of the string.
    // "ctrl+shift+a" gives "ctrl", "shift" and "a"; "ctrl++" gives an empty part and is rejected.
    parts.push_back(keys.substr(start, plus - start));
    if (parts.back().empty()) {
      Fail("PressKey: malformed '" + keys + "' (the + key is named plus)");
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }

  // Every key is looked up before any is pressed, so a bad name never
  // leaves a modifier held down.
  std::vector<KeyCode> held;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    held.push_back(ModifierKeycode(display, parts[i]));
  }
  const std::string& name = parts.back();
  const KeySym keysym = XStringToKeysym(name.c_str());
  if (keysym == NoSymbol) Fail("PressKey: unknown keysym name '" + name + "'");
  bool shift = false;
  const KeyCode code = KeycodeFor(display, keysym, &shift);
  if (code == 0) {
    Fail("PressKey: no key of this server produces '" + name + "'");
  }
  // A keysym on the upper level, such as "A", needs Shift although the caller did not name it.
  if (shift) held.push_back(ModifierKeycode(display, "shift"));

  // Modifiers go down before the key and come up after it, in reverse order, as a hand would do
  // it.
  for (KeyCode modifier : held) FakeKey(display, modifier, true);
  FakeKey(display, code, true);
  FakeKey(display, code, false);
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    FakeKey(display, *it, false);
  }
}

// --- Screenshots -------------------------------------------------------------

Screenshot::Screenshot(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

Rgb Screenshot::At(int x, int y) const {
  // Throws rather than clamping, so a wrong coordinate cannot pass as a colour.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range(
        "Screenshot::At(" + std::to_string(x) + ", " + std::to_string(y) +
        ") outside " + std::to_string(width_) + "x" + std::to_string(height_));
  }
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

int Screenshot::Count(int x, int y, int width, int height, Rgb colour,
                      int tolerance) const {
  // The rectangle is cut to the picture, and what lies outside counts as no match: x -5 with width
  // 10 looks at columns 0 to 4. A caller expecting width * height matches must therefore stay
  // inside.
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + width, width_);
  const int bottom = std::min(y + height, height_);
  auto near = [tolerance](uint8_t a, uint8_t b) {
    // Applied to each channel separately and inclusive: with tolerance 2, 250 matches 252 but not
    // 253.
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

// Reports failure through its result instead of throwing, both for an empty picture and for a file
// that cannot be written.
bool Screenshot::SavePng(const std::string& path) const {
  if (width_ <= 0 || height_ <= 0) return false;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
  // so that it does not work from stale data.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height_; ++y) {
    // The stride may be larger than width * 4, so rows are located through it. RGB24 pixels are
    // 32-bit numbers in the machine's own byte order, so composing them with shifts works on
    // either.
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

Screenshot TakeScreenshot(XServer& server) {
  return Capture(server, 0, 0, server.width(), server.height());
}

Screenshot TakeScreenshot(XServer& server, ::Window window) {
  const Geometry geometry = WindowGeometry(server, window);
  // Only the part on the screen can be read. A window at x -20 with width 100 gives a picture 80
  // wide whose column 0 is the window's column 20, so coordinates are relative to the visible
  // part.
  const int left = std::max(geometry.x, 0);
  const int top = std::max(geometry.y, 0);
  const int right = std::min(geometry.x + geometry.width, server.width());
  const int bottom = std::min(geometry.y + geometry.height, server.height());
  if (right <= left || bottom <= top) {
    Fail("TakeScreenshot: window " + Hex(window) + " is off the screen");
  }
  return Capture(server, left, top, right - left, bottom - top);
}

bool CursorIsBlank(XServer& server) {
  XFixesCursorImage* image = XFixesGetCursorImage(server.connection());
  if (image == nullptr) Fail("CursorIsBlank: cannot read the cursor image");
  bool blank = true;
  const size_t count = static_cast<size_t>(image->width) * image->height;
  for (size_t i = 0; i < count && blank; ++i) {
    // Each pixel is ARGB in the low 32 bits of a long, with alpha on top. The first pixel that is
    // not fully transparent ends the loop, and an image without pixels counts as blank.
    blank = ((image->pixels[i] >> 24) & 0xff) == 0;
  }
  XFree(image);
  return blank;
}

}  // namespace mozaru::e2e
