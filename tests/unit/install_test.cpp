// The installation on real files in private temporary folders: what is
// copied, what is left alone, and that a failure never leaves a broken saver
// or half-written files behind.
#include "forms/install.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "platform/folders.h"
#include "tests/support/files.h"

namespace mozaru::setup {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::ReadFile;
using test::WriteFile;

std::string Picture(int n) { return "kabe" + std::to_string(n) + ".jpg"; }

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder("install_test.");
    delivery_ = root_ / "delivery";
    target_ = root_ / "home/.local/share/mozaru-saver";
    fs::create_directories(delivery_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The installer folder as the installer passes it: with a trailing '/'.
  std::string Folder(const fs::path& path) const { return path.string() + "/"; }

  // The saver and its settings program, which always travel together.
  void DeliverSaver(const std::string& content) {
    WriteFile(delivery_ / kSaverName, content, fs::perms(0755));
    DeliverSettings(content + " settings");
  }
  void DeliverSettings(const std::string& content) {
    WriteFile(delivery_ / kSettingsName, content, fs::perms(0755));
  }
  void DeliverPictures(const std::string& prefix) {
    for (int n = 0; n < 4; ++n) {
      WriteFile(delivery_ / "MozaruData" / Picture(n),
                prefix + std::to_string(n));
    }
  }

  Status Run() { return Install(Folder(delivery_), target_.string()); }

  fs::path root_;
  fs::path delivery_;
  fs::path target_;
};

TEST_F(InstallTest, FirstInstallCopiesSaverAndPicturesIntoNewFolders) {
  DeliverSaver("saver v2");
  DeliverPictures("delivered picture ");
  WriteFile(delivery_ / "ReadMe.txt", "read me");

  // The programs are made as a compiler makes programs: the umask decides
  // who besides the user may run them, and never takes the user's own
  // execute bit away.
  const mode_t old_umask = umask(077);
  const Status result = Run();
  umask(old_umask);

  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_TRUE(result.message().empty());
  EXPECT_EQ(Names(target_),
            (std::set<std::string>{kSaverName, kSettingsName, "MozaruData"}));
  EXPECT_EQ(ReadFile(target_ / kSaverName), "saver v2");
  EXPECT_EQ(fs::status(target_ / kSaverName).permissions(), fs::perms(0700));
  EXPECT_EQ(ReadFile(target_ / kSettingsName), "saver v2 settings");
  EXPECT_EQ(fs::status(target_ / kSettingsName).permissions(), fs::perms(0700));
  EXPECT_EQ(
      Names(target_ / "MozaruData"),
      (std::set<std::string>{Picture(0), Picture(1), Picture(2), Picture(3)}));
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(ReadFile(target_ / "MozaruData" / Picture(n)),
              "delivered picture " + std::to_string(n));
  }
}

TEST_F(InstallTest, ReinstallReplacesSaverAndKeepsTheUsersFiles) {
  // The user chose who may run their saver; a new version keeps that.
  WriteFile(target_ / kSaverName, "saver v1", fs::perms(0750));
  WriteFile(target_ / kSettingsName, "saver v1 settings", fs::perms(0755));
  for (int n = 0; n < 4; ++n) {
    WriteFile(target_ / "MozaruData" / Picture(n),
              "user's picture " + std::to_string(n));
  }
  WriteFile(target_ / "MozaruData/Data.ini", "[Settei]\nAtai=2\n");
  WriteFile(target_ / "MozaruData/jukugo.txt", "一期一会\n");
  DeliverSaver("saver v2");
  DeliverPictures("other picture ");

  const Status result = Run();

  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(ReadFile(target_ / kSaverName), "saver v2");
  EXPECT_EQ(fs::status(target_ / kSaverName).permissions(), fs::perms(0750));
  EXPECT_EQ(ReadFile(target_ / kSettingsName), "saver v2 settings");
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(ReadFile(target_ / "MozaruData" / Picture(n)),
              "user's picture " + std::to_string(n));
  }
  EXPECT_EQ(ReadFile(target_ / "MozaruData/Data.ini"), "[Settei]\nAtai=2\n");
  EXPECT_EQ(ReadFile(target_ / "MozaruData/jukugo.txt"), "一期一会\n");
  EXPECT_EQ(Names(target_),
            (std::set<std::string>{kSaverName, kSettingsName, "MozaruData"}));
}

TEST_F(InstallTest, LinksPlantedAtPictureNamesAreNeverFollowed) {
  const fs::path precious = root_ / "precious.txt";
  const fs::path nowhere = root_ / "nowhere.txt";
  WriteFile(precious, "keep me");
  fs::create_directories(target_ / "MozaruData");
  fs::create_symlink(precious, target_ / "MozaruData" / Picture(1));
  fs::create_symlink(nowhere, target_ / "MozaruData" / Picture(2));
  DeliverSaver("saver");
  DeliverPictures("picture ");

  const Status result = Run();

  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(ReadFile(precious), "keep me");
  EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
  EXPECT_TRUE(fs::is_symlink(target_ / "MozaruData" / Picture(1)));
  EXPECT_TRUE(fs::is_symlink(target_ / "MozaruData" / Picture(2)));
  EXPECT_EQ(ReadFile(target_ / "MozaruData" / Picture(0)), "picture 0");
  EXPECT_EQ(ReadFile(target_ / "MozaruData" / Picture(3)), "picture 3");
}

TEST_F(InstallTest, WithoutPicturesSucceedsWithAnEmptyDataFolder) {
  DeliverSaver("saver");

  const Status result = Run();

  ASSERT_TRUE(result.ok()) << result.message();
  ASSERT_TRUE(fs::is_directory(target_ / "MozaruData"));
  EXPECT_TRUE(Names(target_ / "MozaruData").empty());
  EXPECT_EQ(ReadFile(target_ / kSaverName), "saver");
}

TEST_F(InstallTest, WithoutSaverFailsAfterPlacingThePictures) {
  DeliverPictures("picture ");
  DeliverSettings("settings");

  const Status result = Run();

  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message().find(kSaverName), std::string::npos)
      << result.message();
  EXPECT_EQ(Names(target_),
            (std::set<std::string>{kSettingsName, "MozaruData"}));
  EXPECT_EQ(Names(target_ / "MozaruData").size(), 4u);
}

// A saver whose settings could not open is not put over one that works.
TEST_F(InstallTest, WithoutSettingsProgramFailsAndKeepsTheEarlierSaver) {
  WriteFile(target_ / kSaverName, "saver v1", fs::perms(0755));
  WriteFile(delivery_ / kSaverName, "saver v2", fs::perms(0755));

  const Status result = Run();

  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message().find(kSettingsName), std::string::npos)
      << result.message();
  EXPECT_EQ(ReadFile(target_ / kSaverName), "saver v1");
}

// Installing from the installed folder itself must not truncate the saver
// it is reading.
TEST_F(InstallTest, InstallingFromTheTargetItselfKeepsTheSaver) {
  WriteFile(target_ / kSaverName, "the one saver", fs::perms(0755));
  WriteFile(target_ / kSettingsName, "its settings", fs::perms(0755));

  const Status result = Install(Folder(target_), target_.string());

  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(ReadFile(target_ / kSaverName), "the one saver");
  EXPECT_EQ(ReadFile(target_ / kSettingsName), "its settings");
  EXPECT_EQ(Names(target_),
            (std::set<std::string>{kSaverName, kSettingsName, "MozaruData"}));
}

TEST_F(InstallTest, TargetThatCannotHoldTheSaverFails) {
  DeliverSaver("saver");
  DeliverPictures("picture ");

  // A folder path through a regular file: nothing can be made there, not
  // even by root.
  const fs::path blocker = root_ / "blocker";
  WriteFile(blocker, "a file, not a folder");
  const Status through_file =
      Install(Folder(delivery_), (blocker / "mozaru-saver").string());
  EXPECT_FALSE(through_file.ok());
  EXPECT_FALSE(through_file.message().empty());
  EXPECT_EQ(ReadFile(blocker), "a file, not a folder");

  // The saver's name taken by a folder: the rename fails, and the temporary
  // copy beside it is cleared away.
  fs::create_directories(target_ / kSaverName / "inside");
  const Status over_folder = Run();
  EXPECT_FALSE(over_folder.ok());
  EXPECT_TRUE(fs::is_directory(target_ / kSaverName / "inside"));
  EXPECT_EQ(Names(target_),
            (std::set<std::string>{kSaverName, kSettingsName, "MozaruData"}));

  // Neither an empty nor a relative target is a place to install to.
  EXPECT_FALSE(Install(Folder(delivery_), "").ok());
  EXPECT_FALSE(Install(Folder(delivery_), "relative/mozaru-saver").ok());
  EXPECT_FALSE(fs::exists("relative"));
}

// A copy that breaks off halfway: a file-size limit makes write(2) fail
// even for root, as a full disk would. It runs in a child process so that
// the limit cannot touch anything else of the test.
TEST_F(InstallTest, CopyBrokenOffLeavesOldSaverAndNoPartialFiles) {
  WriteFile(target_ / kSaverName, "saver v1", fs::perms(0755));
  fs::create_directories(target_ / "MozaruData");
  const std::string large(64 * 1024, 'x');
  DeliverSaver(large);
  DeliverPictures(large);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    _exit(Run().ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "0: reported success, 2: no limit";

  EXPECT_EQ(ReadFile(target_ / kSaverName), "saver v1");
  EXPECT_EQ(fs::status(target_ / kSaverName).permissions(), fs::perms(0755));
  EXPECT_EQ(Names(target_), (std::set<std::string>{kSaverName, "MozaruData"}));
  EXPECT_TRUE(Names(target_ / "MozaruData").empty());
}

TEST(TargetFolderTest, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* name;
    const char* xdg_data_home;
    const char* home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"xdg", "/data", "/home/u", "/data/mozaru-saver"},
      {"xdg trailing slash", "/data/", "/home/u", "/data/mozaru-saver"},
      {"xdg root", "/", "/home/u", "/mozaru-saver"},
      {"xdg unset", nullptr, "/home/u", "/home/u/.local/share/mozaru-saver"},
      {"xdg empty", "", "/home/u", "/home/u/.local/share/mozaru-saver"},
      {"xdg relative", "data", "/home/u", "/home/u/.local/share/mozaru-saver"},
      {"home trailing slash", nullptr, "/home/u/",
       "/home/u/.local/share/mozaru-saver"},
      {"home root", nullptr, "/", "/.local/share/mozaru-saver"},
      {"nothing set", nullptr, nullptr, std::nullopt},
      {"home empty", "", "", std::nullopt},
      {"home relative", nullptr, "u", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetFolder(c.xdg_data_home, c.home), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace mozaru::setup
