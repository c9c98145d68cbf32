// The delivery as it ships, installed the way the installer does it, then
// the installed saver started from its new place: it must find its data
// folder beside itself there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "forms/install.h"
#include "platform/folders.h"
#include "tests/support/x_harness.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(InstalledSaverE2eTest, RunsFromTheTargetWithItsData) {
  const fs::path home = fs::temp_directory_path() /
                        ("mozaru-installed-" + std::to_string(getpid()));
  fs::create_directories(home);
  const std::optional<std::string> target =
      setup::TargetFolder(nullptr, home.c_str());
  ASSERT_TRUE(target);
  const Status result =
      setup::Install(std::string(MOZARU_DELIVERY) + "/", *target);
  ASSERT_TRUE(result.ok()) << result.message();
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(*target) / "MozaruData" /
                                    ("kabe" + std::to_string(n) + ".jpg")));
  }
  // Settings that show at once whether the saver read this folder: the
  // tiles stand in their column colours from the start.
  std::ofstream(fs::path(*target) / "MozaruData/Data.ini")
      << "[ColorSelect]\nAtai=1\n";

  XServer server(1024, 768);
  Process saver({(fs::path(*target) / setup::kSaverName).string(), "/s"},
                server.ClientEnvironment());
  ASSERT_TRUE(WaitForWindow(server, saver.pid(), milliseconds(15000)))
      << saver.Output();
  // Frame at (522, 294); the red column holds tiles 0 to 3.
  EXPECT_TRUE(WaitUntil(
      [&server] {
        return TakeScreenshot(server).Count(522, 294, 375, 375, {255, 0, 0}) >
               5000;
      },
      milliseconds(15000)));
  saver.Signal(SIGTERM);
  EXPECT_EQ(saver.WaitExit(milliseconds(5000)), 0);
  fs::remove_all(home);
}

}  // namespace
}  // namespace mozaru::e2e
