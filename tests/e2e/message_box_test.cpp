// The error box of a program that draws with GDK alone: GTK is loaded only
// when the box shows, and the box is the standard one, captioned with the
// program's title, ended by its close request.
#include "platform/gtk/message_box.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/gtk/display.h"
#include "tests/support/proc.h"
#include "tests/support/x_server.h"
#include "tests/support/x_windows.h"

namespace mozaru::e2e {
namespace {

TEST(MessageBoxTest, LoadsTheToolkitOnlyToShowTheBox) {
  XServer server(640, 480);
  for (const auto& [name, value] : server.ClientEnvironment()) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  g_set_application_name("もざるセーバー");
  ASSERT_TRUE(platform::OpenDisplay());
  EXPECT_FALSE(Maps(getpid(), "libgtk-3.so")) << "GTK came with the display";

  // The box holds this thread until it is answered; the harness answers
  // from another, on a connection of its own.
  std::optional<::Window> box;
  std::thread answer([&] {
    box = WaitForWindowNamed(server, "もざるセーバー",
                             std::chrono::milliseconds(15000));
    if (box) RequestClose(server, *box);
  });
  platform::ShowErrorBox(nullptr, "the picture cannot be read");
  answer.join();
  EXPECT_TRUE(box) << "no error box showed";
  EXPECT_TRUE(Maps(getpid(), "libgtk-3.so"));
}

}  // namespace
}  // namespace mozaru::e2e
