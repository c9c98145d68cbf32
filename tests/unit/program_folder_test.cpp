// Where each install of the programs keeps the user's files: beside the
// program in a folder of the user's own, in the XDG configuration folder for
// a system install.
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/files.h"

namespace mozaru::platform {
namespace {

namespace fs = std::filesystem;

// Given without a final slash, while the folders that come back end in one, so that a file name
// can be appended directly.
constexpr char kShipped[] = "/usr/share/mozaru-saver";

// GoogleTest makes the row's name part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct FolderCase {
  const char* name;
  const char* program_folder;
  const char* xdg_config_home;  // null: unset
  std::optional<std::string> home;
  const char* data;
  const char* shipped_pictures;
  // True in the rows where the data folder is the user's own and apart from the shipped one; false
  // where both are the same folder.
  bool make_when_saving;
};

class DataFoldersForTest : public testing::TestWithParam<FolderCase> {};

// A program below /usr/ counts as a system install: data goes to mozaru-saver/ in the XDG
// configuration folder if that path is absolute, else in .config/ of the home, else the shipped
// folder serves for both. Elsewhere MozaruData/ beside the program holds everything, and the XDG
// folder is not consulted.
TEST_P(DataFoldersForTest, PicksTheFoldersOfTheInstall) {
  const FolderCase& c = GetParam();
  const DataFolders folders =
      DataFoldersFor(c.program_folder, c.xdg_config_home, c.home, kShipped);
  EXPECT_EQ(folders.data, c.data);
  EXPECT_EQ(folders.shipped_pictures, c.shipped_pictures);
  EXPECT_EQ(folders.make_when_saving, c.make_when_saving);
}

// The rows also cover the joins between paths. /usr2/bin/ only begins with the same letters as
// /usr/ and is no system install, and a home of / gives /.config/mozaru-saver/ with a single
// slash, as does /home/ann/ with its slash already there.
INSTANTIATE_TEST_SUITE_P(
    Installs, DataFoldersForTest,
    testing::Values(
        FolderCase{"UnpackedDelivery", "/home/ann/Downloads/mozaru/",
                   "/home/ann/.cfg", "/home/ann",
                   "/home/ann/Downloads/mozaru/MozaruData/",
                   "/home/ann/Downloads/mozaru/MozaruData/", false},
        FolderCase{"PerUserInstall", "/home/ann/.local/share/mozaru-saver/",
                   nullptr, "/home/ann",
                   "/home/ann/.local/share/mozaru-saver/MozaruData/",
                   "/home/ann/.local/share/mozaru-saver/MozaruData/", false},
        FolderCase{"FolderNamedLikeUsr", "/usr2/bin/", nullptr, "/home/ann",
                   "/usr2/bin/MozaruData/", "/usr2/bin/MozaruData/", false},
        FolderCase{"PackagedSaver", "/usr/bin/", nullptr, "/home/ann",
                   "/home/ann/.config/mozaru-saver/",
                   "/usr/share/mozaru-saver/", true},
        FolderCase{"PackagedModule", "/usr/libexec/xscreensaver/", nullptr,
                   "/home/ann/", "/home/ann/.config/mozaru-saver/",
                   "/usr/share/mozaru-saver/", true},
        FolderCase{"PackagedDialogWithXdgConfigHome",
                   "/usr/libexec/mozaru-saver/", "/srv/ann/config/",
                   "/home/ann", "/srv/ann/config/mozaru-saver/",
                   "/usr/share/mozaru-saver/", true},
        FolderCase{"RelativeXdgConfigHomeIgnored", "/usr/bin/", "config",
                   "/home/ann", "/home/ann/.config/mozaru-saver/",
                   "/usr/share/mozaru-saver/", true},
        FolderCase{"EmptyXdgConfigHomeIgnored", "/usr/local/bin/", "",
                   "/home/ann", "/home/ann/.config/mozaru-saver/",
                   "/usr/share/mozaru-saver/", true},
        FolderCase{"XdgConfigHomeWithoutHome", "/usr/bin/", "/cfg",
                   std::nullopt, "/cfg/mozaru-saver/",
                   "/usr/share/mozaru-saver/", true},
        FolderCase{"NoHomeReadsTheShippedFolder", "/usr/bin/", nullptr,
                   std::nullopt, "/usr/share/mozaru-saver/",
                   "/usr/share/mozaru-saver/", false},
        FolderCase{"RootHome", "/usr/bin/", nullptr, "/",
                   "/.config/mozaru-saver/", "/usr/share/mozaru-saver/", true}),
    [](const testing::TestParamInfo<FolderCase>& row) {
      return std::string(row.param.name);
    });

// Gives each test a temporary folder of its own, removed with all its content afterwards.
class UserFolderTest : public testing::Test {
 protected:
  void SetUp() override { root_ = test::MakeTempFolder("program_folder."); }
  void TearDown() override { fs::remove_all(root_); }

  // A system install's folders below root_: the user's (not made yet) and
  // the shipped pictures.
  DataFolders SystemFolders() const {
    DataFolders folders;
    folders.data = (root_ / "config/mozaru-saver/").string();
    folders.shipped_pictures = (root_ / "share/").string();
    folders.make_when_saving = true;
    return folders;
  }

  fs::path root_;
};

TEST_F(UserFolderTest, EachPictureIsTheUsersOwnWhereThereIsOne) {
  const DataFolders folders = SystemFolders();
  // Has to come before the links: writing this file also makes the data folder, which
  // create_symlink would not do.
  test::WriteFile(fs::path(folders.data) / "kabe2.jpg", "own");
  // A link the user made to a picture elsewhere counts as their own; one
  // that leads nowhere does not hide the shipped picture.
  test::WriteFile(root_ / "photos/cat.jpg", "cat");
  fs::create_symlink(root_ / "photos/cat.jpg",
                     fs::path(folders.data) / "kabe3.jpg");
  // Nothing writes photos/gone.jpg, so this link exists but leads nowhere.
  fs::create_symlink(root_ / "photos/gone.jpg",
                     fs::path(folders.data) / "kabe1.jpg");

  // No shipped picture is written in this test, so the shipped path is the answer even when no
  // file is there; only the user's folder is looked into.
  EXPECT_EQ(PicturePath(folders, "kabe0.jpg"),
            folders.shipped_pictures + "kabe0.jpg");
  EXPECT_EQ(PicturePath(folders, "kabe1.jpg"),
            folders.shipped_pictures + "kabe1.jpg");
  EXPECT_EQ(PicturePath(folders, "kabe2.jpg"), folders.data + "kabe2.jpg");
  EXPECT_EQ(PicturePath(folders, "kabe3.jpg"), folders.data + "kabe3.jpg");
}

// With a single folder there is nothing to choose between, and the path is returned though neither
// folder nor picture exists.
TEST_F(UserFolderTest, OneFolderHoldsEveryPicture) {
  const DataFolders folders = DataFoldersIn((root_ / "MozaruData/").string());
  EXPECT_EQ(PicturePath(folders, "kabe0.jpg"), folders.data + "kabe0.jpg");
}

TEST_F(UserFolderTest, SavingMakesTheSystemInstallsFolderOnly) {
  const DataFolders system = SystemFolders();
  ASSERT_TRUE(PrepareDataFolder(system).ok());
  EXPECT_TRUE(fs::is_directory(system.data));
  // A second time finds it there.
  EXPECT_TRUE(PrepareDataFolder(system).ok());

  // MozaruData/ is part of an install; where it is missing the install is
  // broken, and saving says so rather than making half of one.
  const DataFolders own = DataFoldersIn((root_ / "own/MozaruData/").string());
  // Success here means only that there was nothing to make, not that the folder exists; the next
  // line checks that none appeared.
  EXPECT_TRUE(PrepareDataFolder(own).ok());
  EXPECT_FALSE(fs::exists(own.data));
}

TEST_F(UserFolderTest, AFolderThatCannotBeMadeIsAnError) {
  DataFolders folders = SystemFolders();
  // A plain file named config blocks the making of config/mozaru-saver/ below it, whatever rights
  // the test runs with.
  test::WriteFile(root_ / "config", "a file where the folder should be");
  const Status made = PrepareDataFolder(folders);
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.message().find(folders.data), std::string::npos);
}

}  // namespace
}  // namespace mozaru::platform
