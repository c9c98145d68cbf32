/*
 * Finds, reads, creates and controls windows over the harness's connection. Searches poll a
 * breadth-first walk of the viewable window tree and apply a test to each window, such as its
 * process id or title. Other clients can destroy a window between any two requests, so requests
 * that name a window run under an ErrorTrap; the functions that must report a refusal ask the trap
 * for it with Finish and throw.
 */
#include "tests/support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "tests/support/internal.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {
namespace {

using std::chrono::milliseconds;

Atom Intern(::Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

// Viewable children, bottom of the stack first; empty for a vanished window.
std::vector<::Window> ViewableChildren(::Display* display, ::Window parent) {
  ::Window root;
  ::Window parent_of_parent;
  ::Window* children = nullptr;
  unsigned int count = 0;
  // A zero return means that the parent is gone, and children was not filled in, so there is
  // nothing to free.
  if (!XQueryTree(display, parent, &root, &parent_of_parent, &children,
                  &count)) {
    return {};
  }
  std::vector<::Window> viewable;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A child may vanish after the tree was read; its attributes then cannot be fetched and it is
    // left out. Unmapped children are dropped too, which also ends the search below them, as
    // nothing inside an unmapped window is viewable.
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      viewable.push_back(children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  return viewable;
}

// Breadth first from the top-level windows, topmost first on each level.
std::optional<::Window> FindViewable(
    XServer& server, const std::function<bool(::Window)>& matches) {
  ::Display* display = server.connection();
  ErrorTrap trap(display);
  std::deque<::Window> queue;
  auto enqueue_children = [&](::Window parent) {
    const std::vector<::Window> children = ViewableChildren(display, parent);
    // The list comes bottom first, so it is queued backwards to try the topmost sibling first.
    // Appending at the end keeps the walk breadth first: all top-level windows are tested before
    // any of their children.
    queue.insert(queue.end(), children.rbegin(), children.rend());
  };
  // Only the root's children are queued, so the root itself is never offered to matches.
  enqueue_children(Root(display));
  while (!queue.empty()) {
    const ::Window window = queue.front();
    queue.pop_front();
    if (matches(window)) return window;
    enqueue_children(window);
  }
  return std::nullopt;
}

std::optional<::Window> PollForWindow(
    XServer& server, milliseconds timeout,
    const std::function<bool(::Window)>& matches) {
  std::optional<::Window> found;
  WaitUntil(
      [&] {
        // Overwritten on every poll, so after a timeout it holds the empty result of the last
        // search.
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
  // The length counts 32-bit units, so 1 << 16 reads at most 262,144 bytes and a longer value is
  // cut there. A property of another type still returns Success, which is why the type and format
  // are checked below.
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type,
                         &actual_type, &actual_format, &items, &bytes_after,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::string> result;
  if (data != nullptr && actual_type == type && actual_format == 8) {
    // The item count sets the length, so zero bytes inside the value are kept. A property that
    // exists but is empty gives an empty string, not nullopt.
    result.emplace(reinterpret_cast<const char*>(data), items);
  }
  if (data != nullptr) XFree(data);
  return result;
}

std::optional<long> ReadCardinal(::Display* display, ::Window window,
                                 Atom property) {
  Atom actual_type;
  int actual_format;
  unsigned long items;
  unsigned long bytes_after;
  unsigned char* data = nullptr;
  // Asks for one 32-bit unit, so only the first item of a longer list is read.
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

// Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough. For 0xE9: 0xc0 |
// 3 = 0xC3 and 0x80 | 0x29 = 0xA9, the UTF-8 form of é.
std::string Latin1ToUtf8(const std::string& text) {
  std::string utf8;
  for (unsigned char c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xc0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return utf8;
}

// An existing _NET_WM_NAME of type UTF8_STRING wins even when it is empty; WM_NAME is read only
// when that property is absent or has another type.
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
  // The raw bytes are the starting value: they are already right for UTF8_STRING, and they remain
  // as the fallback when the conversion below fails.
  std::string title = raw;
  if (property.encoding == XA_STRING) {
    title = Latin1ToUtf8(raw);
  } else if (property.encoding != utf8) {
    char** list = nullptr;
    int count = 0;
    // A negative result is an error. A positive one counts characters that could not be converted,
    // and the list is still usable then.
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

void RequireWindow(XServer& server, ::Window window, const char* caller) {
  if (!WindowExists(server, window)) {
    Fail(std::string(caller) + ": window " + Hex(window) + " does not exist");
  }
}

}  // namespace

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
  const Atom net_wm_pid = Intern(server.connection(), "_NET_WM_PID");
  return PollForWindow(server, timeout, [&](::Window window) {
    // An empty optional equals no pid, so windows without the property are passed over.
    return ReadCardinal(server.connection(), window, net_wm_pid) == pid;
  });
}

std::optional<::Window> WaitForWindowNamed(XServer& server,
                                           const std::string& title_utf8,
                                           milliseconds timeout) {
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
  // The attributes give a position relative to the parent, which is wrong for a nested window.
  // Translating the inner origin (0, 0) to the root gives root coordinates at any depth and leaves
  // out the border.
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, Root(display), 0, 0, &x, &y,
                             &child)) {
    Fail("WindowGeometry: window " + Hex(window) + " does not exist");
  }
  return {x, y, attributes.width, attributes.height};
}

std::string WindowTitle(XServer& server, ::Window window) {
  // Checked first because an empty title alone could not tell a missing window from an untitled
  // one.
  RequireWindow(server, window, "WindowTitle");
  ErrorTrap trap(server.connection());
  return TitleOf(server.connection(), window);
}

std::optional<::Window> TransientFor(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  ::Window owner = 0;
  if (!XGetTransientForHint(server.connection(), window, &owner) ||
      owner == 0) {
    return std::nullopt;
  }
  return owner;
}

// A window that is gone and one without _NET_WM_PID both give nullopt; neither throws.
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
  return XGetWindowAttributes(server.connection(), window, &attributes) != 0;
}

bool WindowViewable(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  XWindowAttributes attributes;
  // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
  // one gives false.
  return XGetWindowAttributes(server.connection(), window, &attributes) &&
         attributes.map_state == IsViewable;
}

::Window CreateWindow(XServer& server, int x, int y, int width, int height,
                      Rgb background) {
  ::Display* display = server.connection();
  // XCreateSimpleWindow takes the visual of its parent, here the root, whose visual is the default
  // one, so these masks fit the new window.
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  const unsigned long pixel = PixelOf(background.r, visual->red_mask) |
                              PixelOf(background.g, visual->green_mask) |
                              PixelOf(background.b, visual->blue_mask);
  ErrorTrap trap(display);
  const ::Window window = XCreateSimpleWindow(display, Root(display), x, y,
                                              width, height, 0, 0, pixel);
  XMapWindow(display, window);
  // XCreateSimpleWindow returns an id without waiting for the server, so a refusal, such as
  // BadValue for a width of 0, shows only through the trap.
  if (trap.Finish() != 0) {
    Fail("CreateWindow " + std::to_string(width) + "x" +
         std::to_string(height) + ": " + trap.Describe());
  }
  return window;
}

void DestroyWindow(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  XDestroyWindow(server.connection(), window);
}

void FillBox(XServer& server, ::Window window, int x, int y, int width,
             int height, Rgb colour) {
  ::Display* display = server.connection();
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  ErrorTrap trap(display);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc,
                 PixelOf(colour.r, visual->red_mask) |
                     PixelOf(colour.g, visual->green_mask) |
                     PixelOf(colour.b, visual->blue_mask));
  XFillRectangle(display, window, gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XFreeGC(display, gc);
  // The round trip makes sure the box is drawn before the caller goes on, for example to take a
  // screenshot.
  XSync(display, False);
}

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
  // With an empty event mask the server delivers to the client that created the window, whatever
  // events that client selected. This only asks: the program may close later or not at all, so a
  // test has to wait for the result.
  XSendEvent(display, window, False, NoEventMask, &event);
  if (trap.Finish() != 0) {
    Fail("RequestClose: window " + Hex(window) + ": " + trap.Describe());
  }
}

void FocusWindow(XServer& server, ::Window window) {
  ErrorTrap trap(server.connection());
  // The server refuses with BadMatch when the window is not viewable, so wait for it to be shown
  // first. If it is hidden later, the focus falls back to PointerRoot, where keys follow the
  // pointer.
  XSetInputFocus(server.connection(), window, RevertToPointerRoot, CurrentTime);
  if (trap.Finish() != 0) {
    Fail("FocusWindow: window " + Hex(window) + ": " + trap.Describe());
  }
}

}  // namespace mozaru::e2e
