// The module's Xlib connection against a real X server: the resolution it
// lays the form out for, read as GDK reads it (the GTK module of before laid
// it out for GDK's), and its error traps, which must drop the errors of a
// window that vanished whenever they arrive and nothing else.
#include "platform/x11/x_connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/x_server.h"
#include "tests/support/x_settings.h"
#include "tests/support/x_windows.h"

// Xlib last: its macros would hide names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace mozaru::e2e {
namespace {

void SetResources(XServer& server, const std::string& resources) {
  ::Display* x = server.connection();
  const Atom manager = XInternAtom(x, "RESOURCE_MANAGER", False);
  if (resources.empty()) {
    XDeleteProperty(x, DefaultRootWindow(x), manager);
  } else {
    XChangeProperty(x, DefaultRootWindow(x), manager, XA_STRING, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
  }
  XSync(x, False);
}

std::unique_ptr<platform::XConnection> Connect(XServer& server) {
  setenv("DISPLAY", server.display().c_str(), 1);
  Result<std::unique_ptr<platform::XConnection>> connection =
      platform::XConnection::Open();
  EXPECT_TRUE(connection) << connection.message();
  return connection ? std::move(*connection) : nullptr;
}

TEST(XConnectionTest, ResolutionAsGdkReadsIt) {
  XServer server(320, 240);
  // What GDK answered (gdk_screen_get_resolution, rounded as the saver
  // rounds it) for such settings, looked up once with a small GDK program.
  const struct {
    const char* name;
    std::string resources;
    std::optional<std::string> settings;
    int pixels_per_inch;
    int scale = 1;
    const char* gdk_scale = nullptr;  // GDK_SCALE
  } cases[] = {
      {"nothing set", "", std::nullopt, 96},
      {"Xft.dpi", "Xft.antialias:\t1\nXft.dpi:\t120\n", std::nullopt, 120},
      {"Xft.dpi with a fraction", "Xft.dpi:\t96.5\n", std::nullopt, 97},
      {"Xft.dpi that rounds to nothing", "Xft.dpi:\t0.4\n", std::nullopt, 0},
      {"Xft.dpi of none", "Xft.dpi:\t0\n", std::nullopt, 96},
      {"Xft.dpi beyond any screen", "Xft.dpi:\t2000000\n", std::nullopt,
       100000},
      {"Xft/DPI over Xft.dpi", "Xft.dpi:\t120\n",
       XSettings(false)
           .String("Net/ThemeName", "Adwaita")
           .Colour("Gtk/Colour")
           .Integer("Xft/DPI", 144 * 1024)
           .bytes(),
       144},
      {"in the other byte order", "",
       XSettings(true)
           .Integer("Xft/Antialias", 1)
           .Integer("Xft/DPI", 110 * 1024)
           .bytes(),
       110},
      {"a scaled desktop's unscaled resolution", "Xft.dpi:\t192\n",
       XSettings(false)
           .Integer("Xft/DPI", 192 * 1024)
           .Integer("Gdk/WindowScalingFactor", 2)
           .Integer("Gdk/UnscaledDPI", 96 * 1024)
           .bytes(),
       96, 2},
      {"GDK_SCALE over a scaled desktop's settings", "",
       XSettings(false)
           .Integer("Xft/DPI", 192 * 1024)
           .Integer("Gdk/WindowScalingFactor", 2)
           .Integer("Gdk/UnscaledDPI", 96 * 1024)
           .bytes(),
       192, 2, "2"},
      {"a scaled desktop without its unscaled resolution", "",
       XSettings(false)
           .Integer("Xft/DPI", 192 * 1024)
           .Integer("Gdk/WindowScalingFactor", 2)
           .bytes(),
       192, 2},
      {"GDK_SCALE alone", "", std::nullopt, 96, 3, "3"},
      {"GDK_SCALE that is no number", "", std::nullopt, 96, 1, "big"},
      {"a settings manager without one", "Xft.dpi:\t120\n",
       XSettings(false).Integer("Xft/Antialias", 1).bytes(), 120},
      {"a property cut short", "Xft.dpi:\t120\n",
       XSettings(false).Integer("Xft/DPI", 144 * 1024).bytes().substr(0, 26),
       120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetResources(server, c.resources);
    std::optional<SettingsManager> manager;
    if (c.settings) manager.emplace(server, *c.settings);
    if (c.gdk_scale != nullptr) {
      setenv("GDK_SCALE", c.gdk_scale, 1);
    } else {
      unsetenv("GDK_SCALE");
    }
    std::unique_ptr<platform::XConnection> connection = Connect(server);
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->pixels_per_inch(), c.pixels_per_inch);
    EXPECT_EQ(connection->scale(), c.scale);
  }
}

int untrapped_errors = 0;

int CountError(::Display* /*display*/, XErrorEvent* /*error*/) {
  ++untrapped_errors;
  return 0;
}

TEST(XConnectionTest, TrapsDropTheErrorsOfTheirOwnRequestsOnly) {
  XServer server(320, 240);
  // What the connection leaves to the handler before it.
  XSetErrorHandler(CountError);
  untrapped_errors = 0;
  std::unique_ptr<platform::XConnection> connection = Connect(server);
  ASSERT_TRUE(connection);
  ::Display* x = connection->display();
  const ::Window gone = CreateWindow(server, 0, 0, 10, 10);
  DestroyWindow(server, gone);

  {
    platform::XErrorTrap trap(x);
    XMapWindow(x, gone);
    EXPECT_EQ(trap.Sync(), BadWindow);
  }
  // The answers to these come after the trap has ended, as a paint's do
  // when the window went in the middle of it.
  {
    const platform::XErrorTrap trap(x);
    XMapWindow(x, gone);
    XFillRectangle(x, gone, DefaultGC(x, DefaultScreen(x)), 0, 0, 5, 5);
  }
  XSync(x, False);
  EXPECT_EQ(untrapped_errors, 0);
  {
    platform::XErrorTrap trap(x);
    XSync(x, False);
    EXPECT_EQ(trap.Sync(), 0) << "an error of an earlier trap came late";
  }
  XMapWindow(x, gone);
  XSync(x, False);
  EXPECT_EQ(untrapped_errors, 1) << "an error outside every trap was dropped";

  // And that is Xlib's own handler when no other came before: a message and
  // exit code 1, as with GDK. The child opens a connection of its own: one
  // shared with this process would lose its count of requests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XSetErrorHandler(nullptr);
        std::unique_ptr<platform::XConnection> own = Connect(server);
        XMapWindow(own->display(), gone);
        XSync(own->display(), False);
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "BadWindow");
}

}  // namespace
}  // namespace mozaru::e2e
