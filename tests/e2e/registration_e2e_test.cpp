// The installer's registrations with the real screen-saver daemons: the
// installer is clicked as its user would, as an unprivileged user with a
// home of its own, and then xscreensaver and the MATE screen saver run the
// installed module from what it wrote. Uninstalling gives the user's files
// back byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/system_user.h"
#include "tests/support/user_home.h"
#include "tests/support/x_harness.h"
#include "tests/support/xscreensaver_list.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds kTimeout{20000};
constexpr char kSaverName[] = "もざるセーバー.scr";
constexpr char kFormCaption[] = "もざるセーバーのインストール";
constexpr char kApplicationTitle[] = "もざるセーバーセットアップ";
constexpr char kMateSaverPath[] =
    "/usr/libexec/xscreensaver/mozaru-xscreensaver";

// The account the daemons run as: they refuse to start savers for root,
// and the installer is the user's own program. A root test runner makes
// (once) an unprivileged system user of its own for this test, apart from
// the module test's, whose user that test clears out at its end.
constexpr char kUser[] = "mozaru-register";

// GLib and GTK are built without frame pointers: only the slow unwinder
// sees through them to the library constructors that tests/lsan.supp
// names. Leaks are the unit tests' business here.
std::string ChildAsanOptions() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string options = inherited != nullptr ? inherited : "";
  if (!options.empty()) options += ':';
  return options + "fast_unwind_on_malloc=0:detect_leaks=0";
}

class RegistrationE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program :
         {"/usr/bin/xscreensaver", "/usr/bin/xscreensaver-command"}) {
      if (access(program, X_OK) != 0) {
        GTEST_SKIP() << program << " is missing (scripts/setup installs it)";
      }
    }
    std::string error;
    const std::optional<TestUser> user = UnprivilegedTestUser(kUser, &error);
    ASSERT_TRUE(user) << error;
    user_home_ = std::make_unique<UserHome>(*user, "mozaru-register-e2e.");
    root_ = user_home_->root();
    home_ = user_home_->home();

    // The delivery folder as the user unpacks it.
    delivery_ = root_ / "delivery";
    fs::create_directories(delivery_ / "MozaruData");
    const fs::path built = MOZARU_DELIVERY;
    for (const char* name :
         {"MozaruSaverSetUp", kSaverName, "mozaru-settings",
          "mozaru-xscreensaver", "mozaru-idle", "ReadMe.txt"}) {
      fs::copy_file(built / name, delivery_ / name);
    }
    test::CopyTranslations(built / "MozaruSaverSetUp", delivery_);
    fs::copy(built / "icons", delivery_ / "icons", fs::copy_options::recursive);
    for (int n = 0; n < 4; ++n) {
      const std::string picture = "kabe" + std::to_string(n) + ".jpg";
      fs::copy_file(built / "MozaruData" / picture,
                    delivery_ / "MozaruData" / picture);
    }
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755)
                                    : entry.path().filename() == "ReadMe.txt" ||
                                            entry.path().extension() == ".jpg"
                                        ? fs::perms(0644)
                                        : fs::perms(0755));
    }

    target_ = home_ / ".local/share/mozaru-saver";
    module_ = (target_ / "mozaru-xscreensaver").string();
    // The desktop's viewer for ReadMe.txt is a script that notes what it
    // got, so that no real viewer of this machine starts.
    WriteAsUser(home_ / "viewer.sh",
                "#!/bin/sh\nprintf '%s' \"$1\" > \"$HOME/opened.txt\"\n", 0755);
    WriteAsUser(home_ / "share/applications/viewer.desktop",
                "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                    (home_ / "viewer.sh").string() +
                    " %f\nMimeType=text/plain;\nNoDisplay=true\n");
    fs::create_directory_symlink("/usr/share/mime", home_ / "share/mime");
    WriteAsUser(home_ / ".config/mimeapps.list",
                "[Default Applications]\ntext/plain=viewer.desktop\n");
    user_home_->Own(home_);
    user_home_->Close();

    server_ = std::make_unique<XServer>(1024, 768);
  }

  void TearDown() override {
    if (user_home_) user_home_->StopEverything();
    server_.reset();
    user_home_.reset();
  }

  void WriteAsUser(const fs::path& path, const std::string& content,
                   int mode = 0644) {
    user_home_->Write(path, content, mode);
  }

  // The desktop's applications from the home's share folder first.
  std::vector<std::string> Environment() const {
    // The installer's texts are checked in Japanese.
    return {"LANG=ja_JP.UTF-8",
            "XDG_DATA_DIRS=" + (home_ / "share").string() + ":/usr/share",
            "ASAN_OPTIONS=" + ChildAsanOptions()};
  }

  std::vector<std::string> AsUser(const std::vector<std::string>& command,
                                  const std::string& bus = "") const {
    return user_home_->AsUser(command, server_->display(), Environment(), bus);
  }

  // Clicks "インストール" and acknowledges the success message; gives what
  // the installer said on stderr.
  std::string Install() {
    Process installer(AsUser({(delivery_ / "MozaruSaverSetUp").string()}));
    const std::optional<::Window> form =
        WaitForWindowNamed(*server_, kFormCaption, kTimeout);
    if (!form) {
      ADD_FAILURE() << "no installer window:\n" << installer.Output();
      return {};
    }
    EXPECT_TRUE(WaitUntil(
        [&] {
          return TakeScreenshot(*server_, *form)
                     .Count(0, 0, 4, 4, Rgb{0, 0, 255}) == 16;
        },
        kTimeout));
    const Geometry area = WindowGeometry(*server_, *form);
    Click(*server_, area.x + 48 + 40, area.y + 72 + 16);
    const std::optional<::Window> box =
        WaitForWindowNamed(*server_, kApplicationTitle, kTimeout);
    if (!box) {
      ADD_FAILURE() << "no message box:\n" << installer.Output();
      return {};
    }
    FocusWindow(*server_, *box);
    PressKey(*server_, "Return");
    EXPECT_EQ(installer.WaitExit(kTimeout), 0) << installer.Output();
    EXPECT_TRUE(
        WaitUntil([&] { return fs::exists(home_ / "opened.txt"); }, kTimeout));
    fs::remove(home_ / "opened.txt");
    return installer.Output();
  }

  // `MozaruSaverSetUp --uninstall`, which needs no display. It ends with 1
  // when it had to leave something of ours behind.
  std::string Uninstall(int expected_exit = 0) {
    std::vector<std::string> argv =
        AsUser({(delivery_ / "MozaruSaverSetUp").string(), "--uninstall"});
    for (std::string& word : argv) {
      if (word.starts_with("DISPLAY=")) word = "DISPLAY=";
    }
    Process uninstaller(argv);
    EXPECT_EQ(uninstaller.WaitExit(kTimeout), expected_exit)
        << uninstaller.Output();
    return uninstaller.Output();
  }

  bool Command(const std::string& program, const std::string& verb,
               const std::string& bus = "") {
    Process run(AsUser({program, verb}, bus));
    return run.WaitExit(kTimeout) == 0;
  }

  bool WaitForBoard(Screenshot* shot) {
    const ::Window root = DefaultRootWindow(server_->connection());
    return WaitUntil(
        [&] {
          *shot = TakeScreenshot(*server_, root);
          return ShowsBoardOn1024x768(*shot);
        },
        kTimeout);
  }

  std::unique_ptr<UserHome> user_home_;
  fs::path root_;
  fs::path delivery_;
  fs::path home_;
  fs::path target_;
  std::string module_;
  std::unique_ptr<XServer> server_;
};

TEST_F(RegistrationE2eTest, XscreensaverRunsThePuzzleFromTheUsersOwnList) {
  // The user's own settings and savers, as they wrote them; a running
  // daemon that has read them before the installation.
  const std::string mine =
      "# my own settings\n"
      "timeout:\t1:00:00\n"
      "cycle:\t\t0:00:00\n"
      "lock:\t\tFalse\n"
      "splash:\t\tFalse\n"
      "fade:\t\tFalse\n"
      "unfade:\t\tFalse\n"
      "dpmsEnabled:\tFalse\n"
      "programs:\t\\\n"
      "\t\t\"Napping\"  /bin/sleep 1000\t\\n\\\n"
      "-\t\tnoseguy --root\t\\n\\\n"
      "- GL: \t\tsuperquadrics --root\t\\n\n"
      "\n"
      "pointerHysteresis:\t10\n";
  WriteAsUser(home_ / ".xscreensaver", mine);
  auto daemon =
      std::make_unique<Process>(AsUser({"xscreensaver", "-no-splash"}));
  ASSERT_TRUE(WaitUntil(
      [&] { return Command("xscreensaver-command", "-time"); }, kTimeout))
      << daemon->Output();

  const std::string said = Install();
  EXPECT_NE(said.find("added the puzzle to the list"), std::string::npos)
      << said;
  const fs::path autostart = home_ / ".config/autostart/mozaru-idle.desktop";
  const std::string entry = test::ReadFile(autostart);
  // No wait of its own: the launcher takes Data.ini's [Idle] Wait.
  EXPECT_NE(entry.find("\nExec=" + (target_ / "mozaru-idle").string() + "\n"),
            std::string::npos)
      << said << entry;
  EXPECT_TRUE(fs::exists(target_ / "mozaru-idle"));
  const std::string installed = test::ReadFile(home_ / ".xscreensaver");
  const std::string expected =
      "# my own settings\n"
      "timeout:\t1:00:00\n"
      "cycle:\t\t0:00:00\n"
      "lock:\t\tFalse\n"
      "splash:\t\tFalse\n"
      "fade:\t\tFalse\n"
      "unfade:\t\tFalse\n"
      "dpmsEnabled:\tFalse\n"
      "programs:\t\\\n"
      "\t\t\"Napping\"  /bin/sleep 1000\t\\n\\\n"
      "-\t\tnoseguy --root\t\\n\\\n"
      "- GL: \t\tsuperquadrics --root\t\\n\\\n"
      "\t\t\"Mozaru Saver\"  " +
      module_ +
      " --root\t\\n\n"
      "\n"
      "pointerHysteresis:\t10\n";
  EXPECT_EQ(installed, expected);
  EXPECT_EQ(fs::status(home_ / ".xscreensaver").permissions(), fs::perms(0644));
  ASSERT_TRUE(fs::exists(module_));

  // The running daemon reads the changed list when it is told to show its
  // fourth entry, ours.
  Process select(AsUser({"xscreensaver-command", "-select", "4"}));
  EXPECT_EQ(select.WaitExit(kTimeout), 0) << select.Output();
  Screenshot shot;
  EXPECT_TRUE(WaitForBoard(&shot)) << daemon->Output();
  shot.SavePng(
      (fs::temp_directory_path() / "mozaru-registered-xscreensaver.png")
          .string());
  EXPECT_EQ(user_home_->Running(module_).size(), 1u)
      << Describe(user_home_->Started());
  EXPECT_TRUE(Command("xscreensaver-command", "-deactivate"));
  EXPECT_TRUE(WaitUntil([&] { return user_home_->Running(module_).empty(); },
                        kTimeout));

  // The icon is in the user's icon theme, for the menus and the MATE theme.
  const fs::path icon =
      home_ / ".local/share/icons/hicolor/256x256/apps/mozaru-saver.png";
  EXPECT_EQ(test::ReadFile(icon),
            test::ReadFile(delivery_ /
                           "icons/hicolor/256x256/apps/mozaru-saver.png"));

  // Installing again keeps one entry and the file as it was.
  Install();
  EXPECT_EQ(test::ReadFile(home_ / ".xscreensaver"), installed);
  EXPECT_EQ(test::ReadFile(autostart), entry);
  EXPECT_EQ(test::Names(autostart.parent_path()),
            std::set<std::string>{"mozaru-idle.desktop"});

  // Uninstalling gives the user's file back and keeps their data.
  WriteAsUser(target_ / "MozaruData/Data.ini", "[Timer]\nInterval=750\n");
  WriteAsUser(target_ / "MozaruData/jukugo.txt", "一期一会\n\n\n");
  const std::string uninstalled = Uninstall();
  EXPECT_NE(uninstalled.find("kept " + (target_ / "MozaruData").string()),
            std::string::npos)
      << uninstalled;
  EXPECT_EQ(test::ReadFile(home_ / ".xscreensaver"), mine);
  EXPECT_FALSE(fs::exists(target_ / kSaverName));
  EXPECT_FALSE(fs::exists(target_ / "mozaru-settings"));
  EXPECT_FALSE(fs::exists(module_));
  EXPECT_FALSE(fs::exists(target_ / "mozaru-idle"));
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_FALSE(fs::exists(icon));
  EXPECT_EQ(test::ReadFile(target_ / "MozaruData/Data.ini"),
            "[Timer]\nInterval=750\n");
  EXPECT_EQ(test::ReadFile(target_ / "MozaruData/jukugo.txt"),
            "一期一会\n\n\n");
  EXPECT_TRUE(fs::exists(target_ / "MozaruData/kabe0.jpg"));
  EXPECT_FALSE(fs::exists(
      home_ / ".local/share/applications/screensavers/mozaru-saver.desktop"));
}

TEST_F(RegistrationE2eTest, WithoutPreferencesTheStockListGainsThePuzzle) {
  const std::string said = Install();
  EXPECT_NE(said.find("made " + (home_ / ".xscreensaver").string()),
            std::string::npos)
      << said;
  const std::string made = test::ReadFile(home_ / ".xscreensaver");
  const std::optional<int> number = test::ModuleEntryNumber(made, module_);
  ASSERT_TRUE(number) << made;

  // A daemon started now keeps its stock settings: the stock list, stock
  // timeout, nothing else set; our entry comes after the stock ones.
  auto daemon = std::make_unique<Process>(
      AsUser({"xscreensaver", "-no-splash", "-verbose"}));
  ASSERT_TRUE(WaitUntil(
      [&] { return Command("xscreensaver-command", "-time"); }, kTimeout))
      << daemon->Output();
  Process select(
      AsUser({"xscreensaver-command", "-select", std::to_string(*number)}));
  EXPECT_EQ(select.WaitExit(kTimeout), 0) << select.Output();
  Screenshot shot;
  EXPECT_TRUE(WaitForBoard(&shot)) << daemon->Output();
  EXPECT_EQ(user_home_->Running(module_).size(), 1u)
      << Describe(user_home_->Started());
  EXPECT_NE(daemon->Output().find("blank after: 600"), std::string::npos)
      << daemon->Output();
  EXPECT_TRUE(Command("xscreensaver-command", "-deactivate"));
  EXPECT_TRUE(WaitUntil([&] { return user_home_->Running(module_).empty(); },
                        kTimeout));

  // Nobody changed the file, so uninstalling takes it away.
  Uninstall();
  EXPECT_FALSE(fs::exists(fs::symlink_status(home_ / ".xscreensaver")));
}

// Lists the installer must change in shapes of its own: a file of settings
// without a list gets the stock list before its lines, and a last entry
// without its "\n" gets ours on a line that starts with one. The daemon
// runs the puzzle from either, and uninstalling gives the file back byte
// for byte, without the stock list.
TEST_F(RegistrationE2eTest, OddListsRunThePuzzleAndComeBackWhole) {
  const std::string settings =
      "timeout:\t1:00:00\n"
      "splash:\t\tFalse\n"
      "fade:\t\tFalse\n"
      "unfade:\t\tFalse\n"
      "lock:\t\tFalse\n";
  const std::string cases[] = {
      settings + "mode:\t\trandom\n",
      settings + "programs:\t\\\n\t\t\"Napping\"  /bin/sleep 1000\n",
  };
  for (const std::string& mine : cases) {
    SCOPED_TRACE(mine);
    WriteAsUser(home_ / ".xscreensaver", mine);
    Install();
    const std::string installed = test::ReadFile(home_ / ".xscreensaver");
    const std::optional<int> number =
        test::ModuleEntryNumber(installed, module_);
    ASSERT_TRUE(number) << installed;
    {
      Process daemon(AsUser({"xscreensaver", "-no-splash"}));
      ASSERT_TRUE(WaitUntil(
          [&] { return Command("xscreensaver-command", "-time"); }, kTimeout))
          << daemon.Output();
      Process select(
          AsUser({"xscreensaver-command", "-select", std::to_string(*number)}));
      EXPECT_EQ(select.WaitExit(kTimeout), 0) << select.Output();
      Screenshot shot;
      EXPECT_TRUE(WaitForBoard(&shot)) << installed << daemon.Output();
      EXPECT_TRUE(Command("xscreensaver-command", "-deactivate"));
      EXPECT_TRUE(WaitUntil(
          [&] { return user_home_->Running(module_).empty(); }, kTimeout));
      EXPECT_TRUE(Command("xscreensaver-command", "-exit"));
      EXPECT_TRUE(daemon.WaitExit(kTimeout)) << daemon.Output();
    }
    Uninstall();
    EXPECT_EQ(test::ReadFile(home_ / ".xscreensaver"), mine);
  }
}

// Links planted where the installer writes are neither followed nor
// replaced: the files they point to stay as they were, and the
// installation goes on.
TEST_F(RegistrationE2eTest, PlantedLinksAreNotFollowed) {
  const fs::path precious = home_ / "precious";
  WriteAsUser(precious, "programs: maze --root \\n\n");
  const fs::path theme =
      home_ / ".local/share/applications/screensavers/mozaru-saver.desktop";
  fs::create_directories(theme.parent_path());
  fs::create_symlink(precious, home_ / ".xscreensaver");
  fs::create_symlink(precious, theme);
  user_home_->Own(home_);

  const std::string said = Install();
  EXPECT_TRUE(fs::exists(module_));
  EXPECT_EQ(test::ReadFile(precious), "programs: maze --root \\n\n");
  EXPECT_TRUE(fs::is_symlink(home_ / ".xscreensaver"));
  EXPECT_TRUE(fs::is_symlink(theme));
  EXPECT_NE(
      said.find((home_ / ".xscreensaver").string() + " is a symbolic link"),
      std::string::npos)
      << said;
  EXPECT_NE(said.find(theme.string() + " is a symbolic link"),
            std::string::npos)
      << said;

  const std::string uninstalled = Uninstall(1);
  EXPECT_NE(uninstalled.find("is a symbolic link"), std::string::npos)
      << uninstalled;
  EXPECT_EQ(test::ReadFile(precious), "programs: maze --root \\n\n");
  EXPECT_TRUE(fs::is_symlink(home_ / ".xscreensaver"));
}

// Makes the link that the ReadMe's one root command makes, and takes it
// away again.
class MateLink {
 public:
  explicit MateLink(const std::string& module) {
    std::error_code error;
    fs::create_symlink(module, kMateSaverPath, error);
    made_ = !error;
  }
  ~MateLink() {
    if (made_) fs::remove(kMateSaverPath);
  }
  bool made() const { return made_; }

 private:
  bool made_ = false;
};

TEST_F(RegistrationE2eTest, MateScreensaverRunsThePuzzleTheme) {
  if (geteuid() != 0) GTEST_SKIP() << "the theme's link needs root";
  if (access("/usr/bin/mate-screensaver", X_OK) != 0 ||
      access("/usr/bin/dbus-run-session", X_OK) != 0) {
    GTEST_SKIP() << "mate-screensaver is missing (scripts/setup installs it)";
  }
  if (fs::exists(fs::symlink_status(kMateSaverPath))) {
    GTEST_SKIP() << kMateSaverPath << " is there already; not ours to replace";
  }
  const std::string said = Install();
  const fs::path theme =
      home_ / ".local/share/applications/screensavers/mozaru-saver.desktop";
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(theme))) << said;
  EXPECT_NE(said.find("sudo ln -sf"), std::string::npos) << said;
  const MateLink link(module_);
  ASSERT_TRUE(link.made());

  // One session bus for the daemon and the commands.
  auto session = std::make_unique<Process>(
      user_home_->MateSaverSession(server_->display(), Environment()));
  const std::string bus = user_home_->SessionBus(kTimeout);
  ASSERT_FALSE(bus.empty()) << session->Output();
  ASSERT_TRUE(WaitUntil(
      [&] { return Command("mate-screensaver-command", "--query", bus); },
      kTimeout))
      << session->Output();

  EXPECT_TRUE(Command("mate-screensaver-command", "--activate", bus));
  Screenshot shot;
  EXPECT_TRUE(WaitForBoard(&shot)) << session->Output();
  shot.SavePng(
      (fs::temp_directory_path() / "mozaru-registered-mate.png").string());
  EXPECT_EQ(user_home_->Running(module_).size(), 1u)
      << Describe(user_home_->Started());
  EXPECT_TRUE(Command("mate-screensaver-command", "--deactivate", bus));
  EXPECT_TRUE(WaitUntil([&] { return user_home_->Running(module_).empty(); },
                        kTimeout));

  const std::string uninstalled = Uninstall();
  EXPECT_FALSE(fs::exists(fs::symlink_status(theme)));
  EXPECT_NE(uninstalled.find("sudo rm " + std::string(kMateSaverPath)),
            std::string::npos)
      << uninstalled;
}

}  // namespace
}  // namespace mozaru::e2e
