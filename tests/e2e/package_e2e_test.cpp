// The Debian package (scripts/package builds it) installed on this machine
// as apt would install it: the real screen-saver hosts run its module with
// nothing set up by hand, an unprivileged user's settings land in their own
// configuration folder, and purging takes every file of the package away
// while the users' files stay as they were.
//
// Installing a package needs root, and so does every test here. They run
// one at a time (ctest label "package"), after the package is built.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "platform/desktop_entry.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/system_user.h"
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

constexpr Rgb kLime{0, 255, 0};
constexpr Rgb kBlack{0, 0, 0};

// The inside of the board's frame on a 1024 x 768 screen.
bool ShowsBoard(const Screenshot& shot) {
  constexpr int kX = 525, kY = 297, kSide = 369;
  return shot.Count(kX, kY, kSide, kSide, kLime) > kSide * kSide / 4 &&
         shot.Count(kX, kY, kSide, kSide, kBlack) > kSide * kSide / 50;
}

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
    user_ = *user;
    root_ = test::MakeTempFolder("mozaru-package-e2e.");
    fs::permissions(root_, fs::perms(0755));
    home_ = root_ / "home";
    fs::create_directories(home_);
    Own(home_);
    fs::permissions(home_, fs::perms(0700));
    server_ = std::make_unique<XServer>(1024, 768);
  }

  void TearDown() override {
    StopEverything();
    server_.reset();
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Gives the user what lies below `path`, as their own files would be.
  void Own(const fs::path& path) {
    if (!user_.switch_user) return;
    lchown(path.c_str(), user_.uid, user_.gid);
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      lchown(entry.path().c_str(), user_.uid, user_.gid);
    }
  }

  void WriteAsUser(const fs::path& path, const std::string& content) {
    test::WriteFile(path, content);
    Own(home_);
  }

  // The user's clean environment: nothing of the test runner's session and
  // no session bus, unless `bus` names one.
  std::vector<std::string> AsUser(const std::vector<std::string>& command,
                                  const std::string& bus = "") const {
    std::vector<std::string> argv;
    if (user_.switch_user) argv = {"runuser", "-u", user_.name, "--"};
    const std::vector<std::string> environment = {
        "env",
        "-i",
        "DISPLAY=" + server_->display(),
        "HOME=" + home_.string(),
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
        "NO_AT_BRIDGE=1",
        "GIO_USE_VFS=local",
        "GSETTINGS_BACKEND=memory",
        "DBUS_SESSION_BUS_ADDRESS=" +
            (bus.empty() ? "unix:path=" + (home_ / "no-bus").string() : bus),
        "ASAN_OPTIONS=detect_leaks=0",
    };
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }

  Ran RunAsUser(const std::vector<std::string>& command,
                const std::string& bus = "") {
    return RunToEnd(AsUser(command, bus));
  }

  // Whatever runs with this test's home: the daemons, their helpers, the
  // session bus and what it started.
  std::vector<ProcessEntry> Started() {
    std::vector<ProcessEntry> found;
    const std::string marker = "HOME=" + home_.string() + '\0';
    for (const ProcessEntry& p : LiveProcesses()) {
      if (p.environment.find(marker) != std::string::npos &&
          p.pid != getpid()) {
        found.push_back(p);
      }
    }
    return found;
  }

  std::vector<ProcessEntry> RunningModules() {
    std::vector<ProcessEntry> found;
    for (const ProcessEntry& p : Started()) {
      if (p.exe == kModule) found.push_back(p);
    }
    return found;
  }

  // Ends what this test started, by PID: asks first, then insists.
  void StopEverything() {
    if (home_.empty()) return;
    for (const ProcessEntry& p : Started()) kill(p.pid, SIGTERM);
    if (!WaitUntil([&] { return Started().empty(); }, milliseconds(5000))) {
      for (const ProcessEntry& p : Started()) kill(p.pid, SIGKILL);
    }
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
              return ShowsBoard(shot);
            },
            kBoardTimeout)) {
      return true;
    }
    const std::string name =
        testing::UnitTest::GetInstance()->current_test_info()->name();
    shot.SavePng(
        (fs::temp_directory_path() / ("mozaru-package-" + name + ".png"))
            .string());
    ADD_FAILURE() << "no board; running: " << Describe(Started());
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
  TestUser user_;
  fs::path root_;
  fs::path home_;
  std::unique_ptr<XServer> server_;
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

  // One session bus for the daemon and the commands: the script tells its
  // address, picks the theme as MATE's preferences dialog would, and
  // becomes the daemon.
  const std::string script =
      "printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$HOME/bus.part\" && "
      "mv \"$HOME/bus.part\" \"$HOME/bus\" && "
      "gsettings set org.mate.screensaver mode single && "
      "gsettings set org.mate.screensaver themes "
      "\"['screensavers-mozaru-saver']\" && "
      "gsettings set org.mate.screensaver lock-enabled false && "
      "gsettings set org.mate.screensaver idle-activation-enabled false && "
      "exec mate-screensaver --no-daemon";
  std::vector<std::string> argv =
      AsUser({"dbus-run-session", "--", "sh", "-c", script});
  // The daemon keeps its settings in dconf, which needs the session bus.
  for (std::string& word : argv) {
    if (word.starts_with("DBUS_SESSION_BUS_ADDRESS=") ||
        word.starts_with("GSETTINGS_BACKEND=")) {
      word = "LC_ALL=C.UTF-8";
    }
  }
  auto session = std::make_unique<Process>(argv);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(home_ / "bus"); }, kTimeout))
      << session->Output();
  const std::string bus = test::ReadFile(home_ / "bus");
  ASSERT_TRUE(WaitUntil(
      [&] {
        return RunAsUser({"mate-screensaver-command", "--query"}, bus).exit ==
               0;
      },
      kTimeout))
      << session->Output();

  EXPECT_EQ(RunAsUser({"mate-screensaver-command", "--activate"}, bus).exit, 0);
  EXPECT_TRUE(WaitForBoard()) << session->Output();
  EXPECT_EQ(RunningModules().size(), 1u) << Describe(Started());
  EXPECT_EQ(RunAsUser({"mate-screensaver-command", "--deactivate"}, bus).exit,
            0);
  EXPECT_TRUE(WaitUntil([&] { return RunningModules().empty(); }, kTimeout));
}

TEST_F(PackageE2eTest, XscreensaverRunsTheModuleOnceTheUserRegistered) {
  if (access("/usr/bin/xscreensaver", X_OK) != 0 ||
      access("/usr/bin/xscreensaver-command", X_OK) != 0) {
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

  auto daemon =
      std::make_unique<Process>(AsUser({"xscreensaver", "-no-splash"}));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return RunAsUser({"xscreensaver-command", "-time"}).exit == 0;
      },
      kTimeout))
      << daemon->Output();
  const Ran again = RunAsUser({"mozaru-saver", "--register"});
  EXPECT_EQ(again.output.find("no xscreensaver daemon runs"), std::string::npos)
      << again.output;
  const Ran selected =
      RunAsUser({"xscreensaver-command", "-select", std::to_string(*number)});
  EXPECT_EQ(selected.exit, 0) << selected.output;
  EXPECT_TRUE(WaitForBoard()) << daemon->Output();
  EXPECT_EQ(RunningModules().size(), 1u) << Describe(Started());
  EXPECT_EQ(RunAsUser({"xscreensaver-command", "-deactivate"}).exit, 0);
  EXPECT_TRUE(WaitUntil([&] { return RunningModules().empty(); }, kTimeout));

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
  if (user_.switch_user) {
    struct stat info {};
    ASSERT_EQ(stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user_.uid);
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
  WriteAsUser(home_ / ".config/mozaru-saver/Data.ini",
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
  for (const ProcessEntry& p : Started()) saver_runs |= p.exe == kSaver;
  EXPECT_TRUE(saver_runs) << Describe(Started());
}

// Where xscreensaver's daemon runs, it starts the saver after its own
// wait, and the settings dialog says so under the launcher's settings;
// without it, nothing is said there (not GNOME, starting by itself on).
TEST_F(PackageE2eTest, TheDialogSaysWhenXscreensaverOwnsTheWait) {
  if (access("/usr/bin/xscreensaver", X_OK) != 0 ||
      access("/usr/bin/xscreensaver-command", X_OK) != 0) {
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

  auto daemon =
      std::make_unique<Process>(AsUser({"xscreensaver", "-no-splash"}));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return RunAsUser({"xscreensaver-command", "-time"}).exit == 0;
      },
      kTimeout))
      << daemon->Output();
  EXPECT_GT(note_pixels().value_or(0), 50);
}

TEST_F(PackageE2eTest, PurgeTakesTheFilesOfThePackageAndNoneOfTheUsers) {
  // The user's own files: the registration, settings and a picture.
  EXPECT_EQ(RunAsUser({"mozaru-saver", "--register"}).exit, 0);
  WriteAsUser(home_ / ".config/mozaru-saver/Data.ini",
              "[Timer]\nInterval=1250\n");
  WriteAsUser(home_ / ".config/mozaru-saver/kabe0.jpg", "my own picture");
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
