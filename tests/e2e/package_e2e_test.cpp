// The Debian package (scripts/package builds it) installed on this machine
// as apt would install it: the real screen-saver hosts run its module with
// nothing set up by hand, an unprivileged user's settings land in their own
// configuration folder, and purging takes every file of the package away
// while the users' files stay as they were.
//
// Installing a package needs root, and so does every test here. They run
// one at a time (ctest label "package"), after the package is built.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/version.h"
#include "platform/desktop_entry.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/system_user.h"
#include "tests/support/user_home.h"
#include "tests/support/x_harness.h"
#include "tests/support/x_input.h"
#include "tests/support/xscreensaver_list.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kTimeout{20000};
constexpr milliseconds kBoardTimeout{60000};
constexpr milliseconds kDpkgTimeout{300000};
constexpr char kPackage[] = "mozaru-saver";
constexpr char kModule[] = "/usr/libexec/xscreensaver/mozaru-xscreensaver";
constexpr char kSaver[] = "/usr/bin/mozaru-saver";
constexpr char kDialogCaption[] = "もざるセーバーの設定";

// What a command run to its end printed, and how it ended.
struct Ran {
  std::optional<int> exit;
  std::string output;
};

Ran RunToEnd(const std::vector<std::string>& argv,
             milliseconds timeout = kTimeout) {
  Process process(argv);
  Ran ran;
  ran.exit = process.WaitExit(timeout);
  ran.output = process.Output();
  return ran;
}

// The package built for this version, in the folder scripts/package
// leaves it in.
std::optional<fs::path> BuiltPackage() {
  const std::string prefix = std::string(kPackage) + "_" + kVersion + "_";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(MOZARU_PACKAGE_DIR, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".deb")) return entry.path();
  }
  return std::nullopt;
}

bool PackageInstalled() {
  const Ran query = RunToEnd({"dpkg-query", "-W", "-f=${Status}", kPackage});
  return query.exit == 0 &&
         query.output.find("install ok installed") != std::string::npos;
}

// Every file of a folder with its bytes (links as their target), to show
// that nothing in it changed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::file_status status = entry.symlink_status();
    const std::string name = fs::relative(entry.path(), folder).string();
    if (fs::is_symlink(status)) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      files[name] = test::ReadFile(entry.path());
    } else {
      files[name] = "folder";
    }
  }
  return files;
}

// The package is installed once for the whole suite: dpkg and man-db's
// index take longer than any of the tests. Each test has a home of its own.
// The purge test comes last (gtest keeps the order of definition); should
// it not run, the suite purges at its end.
struct Installation {
  std::string skip;   // why the suite cannot run here
  std::string error;  // why it failed to set up
  fs::path deb;
  // Each path of the package; for a folder, whether it was there before.
  std::map<std::string, bool> shipped;
  bool installed = false;
};

Installation Install() {
  Installation installation;
  if (geteuid() != 0) {
    installation.skip = "installing a package needs root";
    return installation;
  }
  if (PackageInstalled()) {
    installation.skip = std::string(kPackage) +
                        " is installed on this machine already; not ours to "
                        "remove";
    return installation;
  }
  const std::optional<fs::path> deb = BuiltPackage();
  if (!deb) {
    installation.error = "no " + std::string(kPackage) + " " + kVersion +
                         " in " + MOZARU_PACKAGE_DIR +
                         " (scripts/package builds it)";
    return installation;
  }
  installation.deb = *deb;
  // What the package holds, and which of its folders the machine had
  // before: those are shared with other packages and stay.
  const Ran listing = RunToEnd({"dpkg-deb", "-c", deb->string()});
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t dot = line.find(" ./");
    if (dot == std::string::npos) continue;
    std::string path = line.substr(dot + 2);
    if (const size_t arrow = path.find(" -> "); arrow != std::string::npos) {
      path.resize(arrow);
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") continue;
    const bool is_folder = line[0] == 'd';
    installation.shipped[path] = is_folder && fs::exists(path);
  }
  if (listing.exit != 0 || installation.shipped.empty()) {
    installation.error = "cannot list " + deb->string() + ": " + listing.output;
    return installation;
  }
  // Man pages may be left out of a minimal system's installs (path-exclude
  // in dpkg's configuration); the tests look for them.
  const Ran installed =
      RunToEnd({"dpkg", "--path-include=/usr/share/man/*", "-i", deb->string()},
               kDpkgTimeout);
  installation.installed = installed.exit == 0;
  if (!installation.installed) {
    installation.error = "dpkg -i failed: " + installed.output;
  }
  return installation;
}

class PackageE2eTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installation_ = new Installation(Install()); }

  static void TearDownTestSuite() {
    if (installation_->installed) {
      const Ran purged = RunToEnd({"dpkg", "--purge", kPackage}, kDpkgTimeout);
      EXPECT_EQ(purged.exit, 0) << purged.output;
    }
    delete installation_;
    installation_ = nullptr;
  }

  void SetUp() override {
    if (!installation_->skip.empty()) GTEST_SKIP() << installation_->skip;
    ASSERT_TRUE(installation_->error.empty()) << installation_->error;
    ASSERT_TRUE(installation_->installed) << "purged by an earlier test";
    std::string error;
    const std::optional<TestUser> user = UnprivilegedTestUser(&error);
    ASSERT_TRUE(user) << error;
    user_home_ = std::make_unique<UserHome>(*user, "mozaru-package-e2e.");
    user_home_->Close();
    home_ = user_home_->home();
    server_ = std::make_unique<XServer>(1024, 768);
  }

  void TearDown() override {
    daemon_.reset();
    if (user_home_) user_home_->StopEverything();
    server_.reset();
    user_home_.reset();
  }

  // GSettings keeps the desktops' settings in memory, out of the home.
  std::vector<std::string> AsUser(const std::vector<std::string>& command,
                                  const std::string& bus = "") const {
    return user_home_->AsUser(command, server_->display(),
                              // The dialog's texts are checked in Japanese,
                              // from the catalogue that the package installs.
                              {"LANG=ja_JP.UTF-8", "GSETTINGS_BACKEND=memory",
                               "ASAN_OPTIONS=detect_leaks=0"},
                              bus);
  }

  Ran RunAsUser(const std::vector<std::string>& command,
                const std::string& bus = "") {
    return RunToEnd(AsUser(command, bus));
  }

  static bool XscreensaverInstalled() {
    return access("/usr/bin/xscreensaver", X_OK) == 0 &&
           access("/usr/bin/xscreensaver-command", X_OK) == 0;
  }

  // Starts the xscreensaver daemon as the user and waits until it answers
  // its command; the daemon goes with the test.
  void StartXscreensaver() {
    daemon_ = std::make_unique<Process>(AsUser({"xscreensaver", "-no-splash"}));
    ASSERT_TRUE(WaitUntil(
        [&] {
          return RunAsUser({"xscreensaver-command", "-time"}).exit == 0;
        },
        kTimeout))
        << daemon_->Output();
  }

  // The board on the screen. The hosts fade the screen out first, which on
  // a busy machine takes a while; a screenshot of what showed instead is
  // left in the temporary folder, named after the test.
  bool WaitForBoard() {
    const ::Window root = DefaultRootWindow(server_->connection());
    Screenshot shot;
    if (WaitUntil(
            [&] {
              shot = TakeScreenshot(*server_, root);
              return ShowsBoardOn1024x768(shot);
            },
            kBoardTimeout)) {
      return true;
    }
    const std::string name =
        testing::UnitTest::GetInstance()->current_test_info()->name();
    shot.SavePng(
        (fs::temp_directory_path() / ("mozaru-package-" + name + ".png"))
            .string());
    ADD_FAILURE() << "no board; running: " << Describe(user_home_->Started());
    return false;
  }

  // The settings dialog through the package's menu entry, one step slower
  // (Left on the track bar), closed with the close box.
  void SaveSlowerThroughTheDialog() {
    const std::string entry =
        test::ReadFile("/usr/share/applications/mozaru-saver-settings.desktop");
    EXPECT_NE(entry.find("\nExec=mozaru-saver /c\n"), std::string::npos)
        << entry;
    Process dialog_program(AsUser({"mozaru-saver", "/c"}));
    const std::optional<::Window> dialog =
        WaitForWindowNamed(*server_, kDialogCaption, kTimeout);
    ASSERT_TRUE(dialog) << dialog_program.Output();
    FocusWindow(*server_, *dialog);
    PressKey(*server_, "Left");
    RequestClose(*server_, *dialog);
    EXPECT_EQ(dialog_program.WaitExit(kTimeout), 0) << dialog_program.Output();
  }

  static Installation* installation_;
  std::unique_ptr<UserHome> user_home_;
  fs::path home_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<Process> daemon_;
};

Installation* PackageE2eTest::installation_ = nullptr;

TEST_F(PackageE2eTest, ManFindsTheThreePages) {
  for (const std::vector<std::string>& page :
       {std::vector<std::string>{"6", "mozaru-saver"},
        std::vector<std::string>{"6x", "mozaru-xscreensaver"},
        std::vector<std::string>{"1", "mozaru"}}) {
    const Ran found = RunToEnd({"man", "-w", page[0], page[1]});
    EXPECT_EQ(found.exit, 0) << page[1] << ": " << found.output;
    EXPECT_NE(found.output.find("/usr/share/man/man"), std::string::npos)
        << found.output;
  }
}

TEST_F(PackageE2eTest, MateScreensaverRunsTheThemeThePackageShips) {
  if (access("/usr/bin/mate-screensaver", X_OK) != 0 ||
      access("/usr/bin/dbus-run-session", X_OK) != 0) {
    GTEST_SKIP() << "mate-screensaver is missing (scripts/setup installs it)";
  }
  // Only what the package installed: no theme of the user's, no link.
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(kModule)));
  ASSERT_TRUE(fs::is_regular_file(
      "/usr/share/applications/screensavers/mozaru-saver.desktop"));

  // One session bus for the daemon and the commands.
  auto session = std::make_unique<Process>(user_home_->MateSaverSession(
      server_->display(), {"ASAN_OPTIONS=detect_leaks=0"}));
  const std::string bus = user_home_->SessionBus(kTimeout);
  ASSERT_FALSE(bus.empty()) << session->Output();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return RunAsUser({"mate-screensaver-command", "--query"}, bus).exit ==
               0;
      },
      kTimeout))
      << session->Output();

  EXPECT_EQ(RunAsUser({"mate-screensaver-command", "--activate"}, bus).exit, 0);
  EXPECT_TRUE(WaitForBoard()) << session->Output();
  EXPECT_EQ(user_home_->Running(kModule).size(), 1u)
      << Describe(user_home_->Started());
  EXPECT_EQ(RunAsUser({"mate-screensaver-command", "--deactivate"}, bus).exit,
            0);
  EXPECT_TRUE(WaitUntil([&] { return user_home_->Running(kModule).empty(); },
                        kTimeout));
}

TEST_F(PackageE2eTest, XscreensaverRunsTheModuleOnceTheUserRegistered) {
  if (!XscreensaverInstalled()) {
    GTEST_SKIP() << "xscreensaver is missing (scripts/setup installs it)";
  }
  const Ran registered = RunAsUser({"mozaru-saver", "--register"});
  EXPECT_EQ(registered.exit, 0) << registered.output;
  // No daemon runs yet: the list is edited, and the user is told.
  EXPECT_NE(registered.output.find("no xscreensaver daemon runs"),
            std::string::npos)
      << registered.output;
  const std::string list = test::ReadFile(home_ / ".xscreensaver");
  const std::optional<int> number = test::ModuleEntryNumber(list, kModule);
  ASSERT_TRUE(number) << registered.output << list;
  // MATE's theme is the package's; the user's data folder gets none.
  EXPECT_FALSE(fs::exists(home_ / ".local"));
  // Registering again changes nothing.
  EXPECT_EQ(RunAsUser({"mozaru-saver", "--register"}).exit, 0);
  EXPECT_EQ(test::ReadFile(home_ / ".xscreensaver"), list);

  ASSERT_NO_FATAL_FAILURE(StartXscreensaver());
  const Ran again = RunAsUser({"mozaru-saver", "--register"});
  EXPECT_EQ(again.output.find("no xscreensaver daemon runs"), std::string::npos)
      << again.output;
  const Ran selected =
      RunAsUser({"xscreensaver-command", "-select", std::to_string(*number)});
  EXPECT_EQ(selected.exit, 0) << selected.output;
  EXPECT_TRUE(WaitForBoard()) << daemon_->Output();
  EXPECT_EQ(user_home_->Running(kModule).size(), 1u)
      << Describe(user_home_->Started());
  EXPECT_EQ(RunAsUser({"xscreensaver-command", "-deactivate"}).exit, 0);
  EXPECT_TRUE(WaitUntil([&] { return user_home_->Running(kModule).empty(); },
                        kTimeout));

  // The list the command made, unchanged since, goes again as a whole.
  const Ran unregistered = RunAsUser({"mozaru-saver", "--unregister"});
  EXPECT_EQ(unregistered.exit, 0) << unregistered.output;
  EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / ".xscreensaver")))
      << unregistered.output;
}

TEST_F(PackageE2eTest, TheDialogSavesIntoTheUsersConfigFolder) {
  ASSERT_FALSE(fs::exists(home_ / ".config"));
  SaveSlowerThroughTheDialog();
  const fs::path data = home_ / ".config/mozaru-saver/Data.ini";
  const std::string saved = test::ReadFile(data);
  EXPECT_NE(saved.find("Interval=750"), std::string::npos) << saved;
  if (user_home_->user().switch_user) {
    struct stat info {};
    ASSERT_EQ(stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user_home_->user().uid);
  }
  EXPECT_FALSE(fs::exists("/usr/bin/MozaruData"));
  EXPECT_FALSE(fs::exists("/usr/libexec/mozaru-saver/MozaruData"));

  // The command line reads the same folder, and the same setting.
  const Ran checked = RunAsUser({"mozaru", "check"});
  EXPECT_EQ(checked.exit, 0) << checked.output;
  EXPECT_NE(checked.output.find("data folder: " +
                                (home_ / ".config/mozaru-saver/").string()),
            std::string::npos)
      << checked.output;
  EXPECT_NE(checked.output.find("750"), std::string::npos) << checked.output;

  // The saver shows the board on the shipped pictures.
  Process saver(AsUser({kSaver, "/s"}));
  EXPECT_TRUE(WaitForBoard()) << saver.Output();
}

// Software centres find the package by its metainfo, menus show its icon,
// its documents are where Debian keeps them, and its autopkgtest passes on
// the installed package.
TEST_F(PackageE2eTest, SoftwareCentresMenusAndTheSmokeTestKnowThePackage) {
  constexpr char kMetainfo[] =
      "/usr/share/metainfo/io.github.mozaru.saver.metainfo.xml";
  const Ran valid =
      RunToEnd({"appstreamcli", "validate", "--no-net", kMetainfo});
  EXPECT_EQ(valid.exit, 0) << valid.output;
  const Ran refreshed =
      RunToEnd({"appstreamcli", "refresh-cache", "--force"}, kDpkgTimeout);
  EXPECT_EQ(refreshed.exit, 0) << refreshed.output;
  // Its name and summary in English, and in Japanese under a Japanese
  // locale.
  for (const auto& [locale, name] :
       std::vector<std::pair<std::string, std::string>>{
           {"C", "Mozaru Saver"}, {"ja_JP.UTF-8", "もざるセーバー"}}) {
    const Ran found = RunToEnd({"env", "LC_ALL=" + locale, "appstreamcli",
                                "get", "io.github.mozaru.saver"});
    EXPECT_EQ(found.exit, 0) << found.output;
    EXPECT_NE(found.output.find(name), std::string::npos) << found.output;
  }
  for (const char* binary : {"mozaru-saver", "mozaru", "mozaru-idle"}) {
    const Ran provider =
        RunToEnd({"appstreamcli", "what-provides", "bin", binary});
    EXPECT_NE(provider.output.find("io.github.mozaru.saver"), std::string::npos)
        << binary << ": " << provider.output;
  }

  for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64",
                           "128x128", "256x256"}) {
    EXPECT_TRUE(fs::is_regular_file(std::string("/usr/share/icons/hicolor/") +
                                    size + "/apps/mozaru-saver.png"))
        << size;
  }
  EXPECT_TRUE(fs::is_regular_file(
      "/usr/share/icons/hicolor/scalable/apps/mozaru-saver.svg"));
  EXPECT_TRUE(
      fs::is_regular_file("/usr/share/locale/ja/LC_MESSAGES/mozaru-saver.mo"));
  const std::string entry =
      test::ReadFile("/usr/share/applications/mozaru-saver-settings.desktop");
  EXPECT_NE(entry.find("\nName[ja]=もざるセーバーの設定\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nIcon=mozaru-saver\n"), std::string::npos) << entry;

  // Debian compresses the larger documents.
  for (const char* document : {"README.Debian", "README.md", "ReadMe.txt"}) {
    const std::string path =
        std::string("/usr/share/doc/mozaru-saver/") + document;
    EXPECT_TRUE(fs::exists(path) || fs::exists(path + ".gz")) << path;
  }

  // The autopkgtest, as autopkgtest runs it: the script with a scratch
  // folder of its own, here as the test's user.
  const fs::path scratch = home_ / "autopkgtest";
  user_home_->Write(scratch / "smoke",
                    test::ReadFile(MOZARU_SOURCE_DIR "/debian/tests/smoke"));
  const Ran smoke = RunAsUser({"env", "AUTOPKGTEST_TMP=" + scratch.string(),
                               "sh", (scratch / "smoke").string()});
  EXPECT_EQ(smoke.exit, 0) << smoke.output;
  EXPECT_NE(smoke.output.find("smoke: ok"), std::string::npos) << smoke.output;
}

// A new user of the package gets the idle launcher with the session: the
// system's autostart entry runs it without a wait of its own, and it starts
// the saver once the session has been idle for Data.ini's [Idle] Wait.
TEST_F(PackageE2eTest, TheSystemAutostartEntryStartsTheSaverAfterTheWait) {
  constexpr char kEntry[] = "/etc/xdg/autostart/mozaru-idle.desktop";
  const Result<platform::DesktopEntry> entry =
      platform::ParseDesktopEntry(test::ReadFile(kEntry));
  ASSERT_TRUE(entry.ok()) << kEntry << ": " << entry.message();
  EXPECT_EQ(entry->exec, std::vector<std::string>{"/usr/bin/mozaru-idle"});
  EXPECT_FALSE(entry->hidden);
  EXPECT_FALSE(entry->gnome_autostart_disabled);
  EXPECT_NE(test::ReadFile(kEntry).find("\nNoDisplay=true\n"),
            std::string::npos);

  // The shortest wait the launcher takes keeps the test short; the user's
  // config folder is new apart from it.
  constexpr int kWaitSeconds = 10;
  user_home_->Write(home_ / ".config/mozaru-saver/Data.ini",
                    "[Idle]\nWait=" + std::to_string(kWaitSeconds) + "\n");
  const Ran checked = RunAsUser({"mozaru", "check"});
  EXPECT_NE(checked.output.find("idle launcher: on\n  autostart entry: " +
                                std::string(kEntry)),
            std::string::npos)
      << checked.output;

  // Input now, so that the idle time starts from here.
  MoveMouse(*server_, 10, 10);
  MoveMouse(*server_, 20, 20);
  const auto input = std::chrono::steady_clock::now();
  Process launcher(AsUser(entry->exec));
  ASSERT_TRUE(WaitForBoard()) << launcher.Output();
  const auto waited = std::chrono::steady_clock::now() - input;
  EXPECT_GE(waited, std::chrono::seconds(kWaitSeconds)) << launcher.Output();
  bool saver_runs = false;
  for (const ProcessEntry& p : user_home_->Started())
    saver_runs |= p.exe == kSaver;
  EXPECT_TRUE(saver_runs) << Describe(user_home_->Started());
}

// Where xscreensaver's daemon runs, it starts the saver after its own
// wait, and the settings dialog says so under the launcher's settings;
// without it, nothing is said there (not GNOME, starting by itself on).
TEST_F(PackageE2eTest, TheDialogSaysWhenXscreensaverOwnsTheWait) {
  if (!XscreensaverInstalled()) {
    GTEST_SKIP() << "xscreensaver is missing (scripts/setup installs it)";
  }
  // The note's place at 96 pixels per inch, and the theme's text colour.
  constexpr int kX = 8, kY = 385, kWidth = 231, kHeight = 41;
  const Rgb text{46, 52, 54};
  const auto note_pixels = [&]() -> std::optional<int> {
    Process dialog_program(AsUser({"mozaru-saver", "/c"}));
    const std::optional<::Window> dialog =
        WaitForWindowNamed(*server_, kDialogCaption, kTimeout);
    if (!dialog) {
      ADD_FAILURE() << dialog_program.Output();
      return std::nullopt;
    }
    // Drawn once the help text shows green.
    int pixels = -1;
    WaitUntil(
        [&] {
          const Screenshot shot = TakeScreenshot(*server_, *dialog);
          if (shot.Count(8, 132, 214, 123, Rgb{0, 128, 0}, 60) < 100) {
            return false;
          }
          pixels = shot.Count(kX, kY, kWidth, kHeight, text, 90);
          return true;
        },
        kTimeout);
    RequestClose(*server_, *dialog);
    EXPECT_EQ(dialog_program.WaitExit(kTimeout), 0) << dialog_program.Output();
    return pixels;
  };
  EXPECT_EQ(note_pixels(), 0);

  ASSERT_NO_FATAL_FAILURE(StartXscreensaver());
  EXPECT_GT(note_pixels().value_or(0), 50);
}

TEST_F(PackageE2eTest, PurgeTakesTheFilesOfThePackageAndNoneOfTheUsers) {
  // The user's own files: the registration, settings and a picture.
  EXPECT_EQ(RunAsUser({"mozaru-saver", "--register"}).exit, 0);
  user_home_->Write(home_ / ".config/mozaru-saver/Data.ini",
                    "[Timer]\nInterval=1250\n");
  user_home_->Write(home_ / ".config/mozaru-saver/kabe0.jpg", "my own picture");
  const std::map<std::string, std::string> before = Snapshot(home_);

  const Ran purged = RunToEnd({"dpkg", "--purge", kPackage}, kDpkgTimeout);
  ASSERT_EQ(purged.exit, 0) << purged.output;
  installation_->installed = false;
  EXPECT_FALSE(PackageInstalled());

  for (const auto& [path, was_there] : installation_->shipped) {
    if (was_there) continue;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  }
  EXPECT_EQ(Snapshot(home_), before);
}

}  // namespace
}  // namespace mozaru::e2e
