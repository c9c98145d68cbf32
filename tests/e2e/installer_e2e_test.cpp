// The real installer under a private X server, with a private home and
// private XDG folders: it is clicked as a person would, and the files it
// leaves and the viewer it starts are checked afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/x_harness.h"
#include "tests/support/x_suite.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kSaverName = "もざるセーバー.scr";
constexpr const char* kSettingsName = "mozaru-settings";
constexpr const char* kCatalogue = "locale/ja/LC_MESSAGES/mozaru-saver.mo";
constexpr const char* kIcon = "icons/hicolor/48x48/apps/mozaru-saver.png";
constexpr const char* kApplicationTitle = "もざるセーバーセットアップ";

// The buttons' places in the window's design.
constexpr int kButtonTop = 72;
constexpr int kInstLeft = 48;
constexpr int kCancelLeft = 160;
constexpr Rgb kBlue{0, 0, 255};

using test::Names;
using test::ReadFile;
using test::WriteFile;

std::string Picture(int n) { return "kabe" + std::to_string(n) + ".jpg"; }

class InstallerE2eTest : public XSuite<1024, 768> {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder("installer_e2e.");

    // The delivery folder as the user unpacks it, with a copy of the real
    // installer: it finds the saver beside its own program file.
    delivery_ = root_ / "delivery";
    fs::create_directories(delivery_);
    fs::copy_file(MOZARU_SETUP, delivery_ / "MozaruSaverSetUp");
    fs::permissions(delivery_ / "MozaruSaverSetUp", fs::perms(0755));
    test::CopyTranslations(MOZARU_SETUP, delivery_);
    WriteFile(delivery_ / kSaverName, "#!/bin/sh\n# delivered saver\n",
              fs::perms(0755));
    WriteFile(delivery_ / kSettingsName, "#!/bin/sh\n# its settings\n",
              fs::perms(0755));
    WriteFile(delivery_ / "ReadMe.txt", "もざるセーバー ReadMe\n");
    WriteFile(delivery_ / kIcon, "the icon");
    for (int n = 0; n < 4; ++n) {
      WriteFile(delivery_ / "MozaruData" / Picture(n),
                "delivered picture " + std::to_string(n));
    }

    data_home_ = root_ / "data";
    target_ = data_home_ / "mozaru-saver";

    // The desktop's default application for text files is a script that
    // notes what it was given. Only the private data folder is searched, so
    // no real viewer of this machine gets started; the MIME database is
    // borrowed so that ReadMe.txt is known as text/plain.
    MakeDesktopFolders(root_);
    opened_ = root_ / "opened.txt";
    SetTextApplication(root_, "mozaru-test-viewer",
                       "printf '%s' \"$1\" > " + opened_.string() +
                           ".part && mv " + opened_.string() + ".part " +
                           opened_.string());
  }

  void TearDown() override { fs::remove_all(root_); }

  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> environment =
        DesktopEnvironment(*server_, root_);
    environment["XDG_DATA_HOME"] = data_home_.string();
    return environment;
  }

  std::unique_ptr<Process> StartInstaller() {
    return std::make_unique<Process>(
        std::vector<std::string>{(delivery_ / "MozaruSaverSetUp").string()},
        Environment());
  }

  // The installer's window once it is drawn: its top left corner shows
  // blue.
  ::Window FormOf(Process& installer) {
    const DrawnWindow form = WaitForDrawnWindow(
        *server_, installer.pid(),
        [](const Screenshot& shot) {
          return shot.Count(0, 0, 4, 4, kBlue) == 16;
        },
        kXTimeout);
    EXPECT_EQ(form.missing, "") << "installer; output:\n" << installer.Output();
    return form.window;
  }

  void ClickButton(::Window form, int left) {
    const Geometry window = WindowGeometry(*server_, form);
    Click(*server_, window.x + left + 40, window.y + kButtonTop + 16);
  }

  // The message box: a new window of the installer, captioned with the
  // application title and modal for the form.
  ::Window MessageOf(Process& installer, ::Window form) {
    const std::optional<::Window> box =
        WaitForWindowNamed(*server_, kApplicationTitle, kXTimeout);
    if (!box) {
      ADD_FAILURE() << "no message box; output:\n" << installer.Output();
      return 0;
    }
    EXPECT_NE(*box, form);
    EXPECT_EQ(WindowPid(*server_, *box), installer.pid());
    EXPECT_EQ(TransientFor(*server_, *box), form);
    return *box;
  }

  void ExpectEndsWithZero(Process& installer) {
    EXPECT_EQ(installer.WaitExit(kXTimeout), std::optional<int>(0))
        << installer.Output();
  }

  // Clicks "インストール", checks that the installer waits on its message,
  // acknowledges it with Return and expects ReadMe.txt to be opened.
  void InstallAndExpectSuccess() {
    auto installer = StartInstaller();
    const ::Window form = FormOf(*installer);
    ASSERT_NE(form, 0u);
    ClickButton(form, kInstLeft);
    const ::Window box = MessageOf(*installer, form);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(installer->Running());
    EXPECT_FALSE(fs::exists(opened_)) << "ReadMe.txt opened before OK";
    FocusWindow(*server_, box);
    PressKey(*server_, "Return");
    ExpectEndsWithZero(*installer);
    const std::string readme = (delivery_ / "ReadMe.txt").string();
    EXPECT_TRUE(
        WaitUntil([&] { return ReadFile(opened_) == readme; }, kXTimeout))
        << "viewer got: \"" << ReadFile(opened_) << "\"";
  }

  // Clicks "インストール", expects a message, clicks its OK button and
  // expects nothing to be opened, the reason on stderr and exit code 1.
  void InstallAndExpectFailure(const std::string& reason) {
    auto installer = StartInstaller();
    const ::Window form = FormOf(*installer);
    ASSERT_NE(form, 0u);
    ClickButton(form, kInstLeft);
    const ::Window box = MessageOf(*installer, form);
    ASSERT_NE(box, 0u);
    // OK spans the foot of the box.
    const Geometry area = WindowGeometry(*server_, box);
    Click(*server_, area.x + area.width / 2, area.y + area.height - 15);
    EXPECT_EQ(installer->WaitExit(kXTimeout), std::optional<int>(1))
        << installer->Output();
    EXPECT_NE(installer->Output().find("MozaruSaverSetUp: " + reason),
              std::string::npos)
        << installer->Output();
    EXPECT_FALSE(fs::exists(opened_));
  }

  fs::path root_;
  fs::path delivery_;
  fs::path data_home_;
  fs::path target_;
  fs::path opened_;
};

TEST_F(InstallerE2eTest, WindowShowsTheDesignAtItsPlace) {
  auto installer = StartInstaller();
  const ::Window form = FormOf(*installer);
  ASSERT_NE(form, 0u);
  const Geometry area = WindowGeometry(*server_, form);
  EXPECT_EQ(area, (Geometry{168, 103, 319, 122}));
  EXPECT_EQ(WindowTitle(*server_, form), "もざるセーバーのインストール");

  const Screenshot shot = TakeScreenshot(*server_, form);
  const Rgb blue = kBlue;
  EXPECT_EQ(shot.At(2, 2), blue);
  EXPECT_EQ(shot.At(300, 110), blue);
  // White text in the label's lines, green text on both buttons, and the
  // buttons at their places (a blue pixel just outside, none inside).
  EXPECT_GT(shot.Count(8, 16, 311, 40, {255, 255, 255}, 40), 150);
  EXPECT_GT(shot.Count(kInstLeft, kButtonTop, 81, 33, {0, 128, 0}, 50), 40);
  EXPECT_GT(shot.Count(kCancelLeft, kButtonTop, 81, 33, {0, 128, 0}, 50), 40);
  for (const int left : {kInstLeft, kCancelLeft}) {
    EXPECT_EQ(shot.Count(left - 2, kButtonTop + 16, 1, 1, blue, 8), 1) << left;
    EXPECT_EQ(shot.Count(left + 4, kButtonTop + 4, 73, 25, blue, 60), 0)
        << left;
  }

  RequestClose(*server_, form);
  ExpectEndsWithZero(*installer);
}

TEST_F(InstallerE2eTest, FirstInstallCopiesEverythingThenOpensReadMe) {
  InstallAndExpectSuccess();

  EXPECT_EQ(Names(target_), (std::set<std::string>{kSaverName, kSettingsName,
                                                   "MozaruData", "locale"}));
  // The translations go beside the programs that read them, the icon into
  // the user's icon theme.
  EXPECT_EQ(ReadFile(target_ / kCatalogue), ReadFile(delivery_ / kCatalogue));
  EXPECT_EQ(ReadFile(data_home_ / kIcon), "the icon");
  EXPECT_EQ(ReadFile(target_ / kSaverName), ReadFile(delivery_ / kSaverName));
  EXPECT_EQ(fs::status(target_ / kSaverName).permissions(), fs::perms(0755));
  EXPECT_EQ(ReadFile(target_ / kSettingsName),
            ReadFile(delivery_ / kSettingsName));
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(ReadFile(target_ / "MozaruData" / Picture(n)),
              "delivered picture " + std::to_string(n));
  }
}

TEST_F(InstallerE2eTest, ReinstallReplacesOnlyTheSaver) {
  WriteFile(target_ / kSaverName, "old saver", fs::perms(0755));
  for (int n : {0, 1, 3}) {
    WriteFile(target_ / "MozaruData" / Picture(n),
              "user's picture " + std::to_string(n));
  }
  WriteFile(target_ / "MozaruData/Data.ini", "[Timer]\nInterval=500\n");
  WriteFile(target_ / "MozaruData/jukugo.txt", "一期一会\n\n\n");
  const fs::path precious = root_ / "precious.txt";
  WriteFile(precious, "keep me");
  fs::create_symlink(precious, target_ / "MozaruData" / Picture(2));

  InstallAndExpectSuccess();

  EXPECT_EQ(ReadFile(target_ / kSaverName), ReadFile(delivery_ / kSaverName));
  for (int n : {0, 1, 3}) {
    EXPECT_EQ(ReadFile(target_ / "MozaruData" / Picture(n)),
              "user's picture " + std::to_string(n));
  }
  EXPECT_EQ(ReadFile(target_ / "MozaruData/Data.ini"),
            "[Timer]\nInterval=500\n");
  EXPECT_EQ(ReadFile(target_ / "MozaruData/jukugo.txt"), "一期一会\n\n\n");
  EXPECT_TRUE(fs::is_symlink(target_ / "MozaruData" / Picture(2)));
  EXPECT_EQ(ReadFile(precious), "keep me");
}

TEST_F(InstallerE2eTest, WithoutPicturesSucceedsWithAnEmptyDataFolder) {
  fs::remove_all(delivery_ / "MozaruData");

  InstallAndExpectSuccess();

  EXPECT_EQ(ReadFile(target_ / kSaverName), ReadFile(delivery_ / kSaverName));
  ASSERT_TRUE(fs::is_directory(target_ / "MozaruData"));
  EXPECT_TRUE(Names(target_ / "MozaruData").empty());
}

TEST_F(InstallerE2eTest, WithoutTheSaverShowsTheFailure) {
  fs::remove(delivery_ / kSaverName);

  // The system's reason comes in the language of the locale that the
  // installer runs in, which is the test's.
  const locale_t locale =
      newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", nullptr);
  ASSERT_NE(locale, nullptr);
  const std::string missing = strerror_l(ENOENT, locale);
  freelocale(locale);
  InstallAndExpectFailure("cannot read " + (delivery_ / kSaverName).string() +
                          ": " + missing);

  EXPECT_FALSE(fs::exists(target_ / kSaverName));
}

TEST_F(InstallerE2eTest, UnwritableTargetShowsTheFailure) {
  // A data folder below a regular file cannot be made, not even by root.
  WriteFile(root_ / "blocker", "a file");
  data_home_ = root_ / "blocker/data";

  InstallAndExpectFailure("cannot create a file in " +
                          (data_home_ / "mozaru-saver").string() + "/");

  EXPECT_EQ(ReadFile(root_ / "blocker"), "a file");
  EXPECT_EQ(Names(root_ / "home"), std::set<std::string>{});
}

// Cancel, the close box and Tab (from the first button to the second) with
// Return all end the installer with nothing copied.
// A folder whose name is not UTF-8 cannot be named in an autostart entry:
// the saver and its launcher are installed, but nothing would start the
// launcher, so no entry is written, stderr says why and the exit status is
// 1.
TEST_F(InstallerE2eTest, ATargetNotInUtf8GetsNoAutostartEntryAndExitsWithOne) {
  WriteFile(delivery_ / "mozaru-idle", "#!/bin/sh\n# the launcher\n",
            fs::perms(0755));
  data_home_ = root_ / "J\xF6rg";
  target_ = data_home_ / "mozaru-saver";
  auto installer = StartInstaller();
  const ::Window form = FormOf(*installer);
  ASSERT_NE(form, 0u);
  ClickButton(form, kInstLeft);
  const ::Window box = MessageOf(*installer, form);
  ASSERT_NE(box, 0u);
  FocusWindow(*server_, box);
  PressKey(*server_, "Return");
  EXPECT_EQ(installer->WaitExit(kXTimeout), std::optional<int>(1))
      << installer->Output();
  EXPECT_NE(installer->Output().find("not UTF-8"), std::string::npos)
      << installer->Output();
  EXPECT_TRUE(fs::exists(target_ / kSaverName));
  EXPECT_TRUE(fs::exists(target_ / "mozaru-idle"));
  EXPECT_FALSE(fs::exists(root_ / "config/autostart/mozaru-idle.desktop"));
  // The saver is installed, so ReadMe.txt opens as after every install;
  // the viewer is done before the test's folder goes.
  const std::string readme = (delivery_ / "ReadMe.txt").string();
  EXPECT_TRUE(
      WaitUntil([&] { return ReadFile(opened_) == readme; }, kXTimeout));
}

TEST_F(InstallerE2eTest, LeavingWithoutInstallingChangesNothing) {
  struct Way {
    const char* name;
    void (*leave)(XServer&, ::Window, const Geometry&);
  };
  const Way ways[] = {
      {"cancel button",
       [](XServer& server, ::Window, const Geometry& area) {
         Click(server, area.x + kCancelLeft + 40, area.y + kButtonTop + 16);
       }},
      {"close box", [](XServer& server, ::Window form,
                       const Geometry&) { RequestClose(server, form); }},
      {"tab then return",
       [](XServer& server, ::Window form, const Geometry&) {
         FocusWindow(server, form);
         PressKey(server, "Tab");
         PressKey(server, "Return");
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    auto installer = StartInstaller();
    const ::Window form = FormOf(*installer);
    ASSERT_NE(form, 0u);
    way.leave(*server_, form, WindowGeometry(*server_, form));
    ExpectEndsWithZero(*installer);
    EXPECT_FALSE(fs::exists(data_home_));
    EXPECT_FALSE(fs::exists(opened_));
  }
}

}  // namespace
}  // namespace mozaru::e2e
