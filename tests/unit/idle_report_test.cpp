// `mozaru check`'s report on the idle launcher, from the entries a session
// would find and Data.ini's [Idle].
#include "forms/companion/idle_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/files.h"

namespace mozaru::tool {
namespace {

namespace fs = std::filesystem;

// Every test gets a temporary folder of its own that stands in for the user's and the system's
// autostart folders, so the entries of the machine running the tests play no part.
class IdleReportTest : public testing::Test {
 protected:
  void SetUp() override { root_ = test::MakeTempFolder("idle_report_test."); }
  void TearDown() override { fs::remove_all(root_); }

  // User and System only build paths and create nothing. A test can therefore put them in its
  // expected text before Report has written any entry.
  std::string User() const { return (root_ / "user").string(); }
  std::string System() const { return (root_ / "etc/xdg/autostart").string(); }

  // Writes the given entries, runs the report over them and returns its text. A null entry means
  // that the file does not exist in that folder, which differs from an entry that is there but
  // hidden or refused.
  std::string Report(const char* user_entry, const char* system_entry,
                     const SettingsValues& settings,
                     std::optional<uint32_t> delay) {
    // One test calls Report many times on the same root_, so both trees go first. Otherwise the
    // package's entry from one case would still be found in a later case that passes null for it.
    fs::remove_all(root_ / "user");
    fs::remove_all(root_ / "etc");
    if (user_entry)
      test::WriteFile(User() + "/mozaru-idle.desktop", user_entry);
    if (system_entry) {
      test::WriteFile(System() + "/mozaru-idle.desktop", system_entry);
    }
    // The system folders passed below begin with one that is never created. The search has to pass
    // over it to reach System(), yet its path still appears in the list of places when no entry is
    // found.
    std::ostringstream out;
    // Every program the entries run is there, but one.
    ReportIdleLauncher({User(), {(root_ / "none").string(), System()}},
                       settings, delay, out, [](const std::string& program) {
                         // This answer replaces a look at the disk, so paths such as
                         // /usr/bin/mozaru-idle count as present whether or not the machine has
                         // them.
                         return program != "/gone/mozaru-idle";
                       });
    return out.str();
  }

  fs::path root_;
};

// A plain entry with nothing that switches it off, used as the system's. Cases that pair it with a
// user's entry show that the user's file replaces it as a whole, even when that file is hidden or
// runs another program.
constexpr char kPackage[] =
    "[Desktop Entry]\nType=Application\nExec=/usr/bin/mozaru-idle\n"
    "NoDisplay=true\n";

TEST_F(IdleReportTest, SaysWhichEntryIsInForceAndWhatItDoes) {
  // Only the switch changes here; the wait keeps its default of 300 s, which is why the expected
  // report still says 5 min.
  SettingsValues off;
  off.idle_start = false;
  SettingsValues ten_minutes;
  ten_minutes.idle_wait_s = 600;
  // The temporary folder's name differs from run to run, so the expected texts are put together
  // from these paths instead of being fixed literals.
  const std::string user = User() + "/mozaru-idle.desktop";
  const std::string system = System() + "/mozaru-idle.desktop";
  struct Case {
    const char* name;
    const char* user;
    const char* system;
    SettingsValues settings;
    // Without a value the report has no line about GNOME; with one, that line follows the wait.
    std::optional<uint32_t> delay;
    std::string expected;
  };
  // The GNOME lines follow from the wait in force. The default 300 s is not shorter than a blank
  // at 300 s, so the start moves to 240 s and 60 s are left: 4 min and 1 min. An entry with --wait
  // 120 overrides Data.ini, stays before the blank and leaves 300 - 120 = 180 s, or 3 min. A
  // refused command line has no wait to report, so that line is absent.
  const Case cases[] = {
      {"none",
       nullptr,
       nullptr,
       {},
       std::nullopt,
       "idle launcher: off: no autostart entry starts it (none at " + user +
           ", " + root_.string() + "/none/mozaru-idle.desktop, " + system +
           ")\n"},
      {"the package's", nullptr, kPackage, ten_minutes, std::nullopt,
       "idle launcher: on\n"
       "  autostart entry: " +
           system +
           " (the system's, for every user)\n"
           "  runs: /usr/bin/mozaru-idle\n"
           "  wait: 10 min (Data.ini's [Idle] Wait)\n"},
      {"switched off in Data.ini", nullptr, kPackage, off, std::nullopt,
       "idle launcher: off: Data.ini's [Idle] Start is 0: it runs, but starts "
       "no saver\n"
       "  autostart entry: " +
           system +
           " (the system's, for every user)\n"
           "  runs: /usr/bin/mozaru-idle\n"
           "  wait: 5 min (Data.ini's [Idle] Wait)\n"},
      {"hidden by the user's",
       "[Desktop Entry]\nExec=mozaru-idle\nHidden=true\n",
       kPackage,
       {},
       std::nullopt,
       "idle launcher: off: its autostart entry has Hidden=true, so the "
       "session does not start it\n"
       "  autostart entry: " +
           user + " (the user's; it replaces " + system +
           ")\n"
           "  runs: mozaru-idle\n"
           "  wait: 5 min (Data.ini's [Idle] Wait)\n"},
      {"GNOME's switch",
       nullptr,
       "[Desktop Entry]\nExec=mozaru-idle\nX-GNOME-Autostart-enabled=false\n",
       {},
       300,
       "idle launcher: off: its autostart entry has "
       "X-GNOME-Autostart-enabled=false, so the session does not start it\n"
       "  autostart entry: " +
           system +
           " (the system's, for every user)\n"
           "  runs: mozaru-idle\n"
           "  wait: 5 min (Data.ini's [Idle] Wait)\n"
           "  GNOME blanks the screen after 5 min, not later than the wait: "
           "the puzzle starts after 4 min instead and shows for 1 min.\n"},
      {"an older entry's wait",
       "[Desktop Entry]\nExec=/h/mozaru-idle --wait 120\n",
       nullptr,
       {},
       300,
       "idle launcher: on\n"
       "  autostart entry: " +
           user +
           " (the user's)\n"
           "  runs: /h/mozaru-idle\n"
           "  wait: 2 min (the entry's --wait; Data.ini's [Idle] Wait of 5 min "
           "is not used)\n"
           "  GNOME blanks the screen after 5 min: the puzzle shows for 3 min "
           "before that.\n"},
      {"refused",
       "[Desktop Entry]\nExec=mozaru-idle --wait 0\n",
       nullptr,
       {},
       std::nullopt,
       "idle launcher: off: it refuses the command line in its autostart "
       "entry and stops at once\n"
       "  autostart entry: " +
           user +
           " (the user's)\n"
           "  runs: mozaru-idle\n"},
      {"its program gone",
       "[Desktop Entry]\nExec=/gone/mozaru-idle\n",
       kPackage,
       {},
       std::nullopt,
       "idle launcher: off: its autostart entry runs /gone/mozaru-idle, which "
       "is not there\n"
       "  autostart entry: " +
           user + " (the user's; it replaces " + system +
           ")\n"
           "  runs: /gone/mozaru-idle\n"
           "  wait: 5 min (Data.ini's [Idle] Wait)\n"},
      {"someone else's in the user's place",
       "[Desktop Entry]\nExec=/usr/bin/xterm\n",
       kPackage,
       {},
       std::nullopt,
       "idle launcher: off: " + user + " (the user's; it replaces " + system +
           ") does not run mozaru-idle\n"},
  };
  for (const Case& c : cases) {
    // The whole text is compared, so the order of the lines, their indentation and the final
    // newline all count.
    EXPECT_EQ(Report(c.user, c.system, c.settings, c.delay), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace mozaru::tool
