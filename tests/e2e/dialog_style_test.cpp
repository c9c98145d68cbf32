// The dialogs' style sheets on a private X server: one that GTK takes is
// put over the theme, and one that it refuses comes back as an error that
// says what GTK found wrong, rather than as gtkmm's exception.
#include "forms/dialog_style.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/gtk/app.h"
#include "tests/support/x_server.h"

namespace mozaru::e2e {
namespace {

TEST(DialogStyleTest, RefusedSheetComesBackAsAnError) {
  XServer server(640, 480);
  for (const auto& [name, value] : server.ClientEnvironment()) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  const auto application = platform::CreateApplication("test");

  EXPECT_TRUE(AddDialogStyle("label { color: #008000; }").ok());

  const Status refused = AddDialogStyle("label { colour-of-tiles: red; }");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message().rfind("the window's style was refused: ", 0), 0u)
      << refused.message();
  EXPECT_NE(refused.message().find("colour-of-tiles"), std::string::npos)
      << refused.message();
}

}  // namespace
}  // namespace mozaru::e2e
