// The idle launcher's autostart entry: its text, how it is recognised and
// read back, and what the installer and the uninstaller do with it on real
// files.
#include "model/idle_autostart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "forms/autostart.h"
#include "tests/support/files.h"

namespace mozaru {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

TEST(IdleAutostartEntryTest, QuotesThePathAndReadsItsWaitBack) {
  struct Case {
    const char* name;
    const char* path;
    const char* exec;
  };
  // Two layers of escaping add up here. Quoting the argument puts a backslash before a quote,
  // dollar, backtick or backslash, then the desktop file's string rule doubles each backslash. A
  // dollar therefore has two backslashes before it in the file, and one backslash in the path
  // becomes four.
  const Case cases[] = {
      {"plain", "/home/u/.local/share/mozaru-saver/mozaru-idle",
       "Exec=\"/home/u/.local/share/mozaru-saver/mozaru-idle\" --wait 300\n"},
      {"space", "/home/a b/mozaru-idle", "Exec=\"/home/a b/mozaru-idle\""},
      {"quote and dollar", "/h/\"$x`/mozaru-idle",
       "Exec=\"/h/\\\\\"\\\\$x\\\\`/mozaru-idle\""},
      {"backslash", "/h/a\\b/mozaru-idle",
       "Exec=\"/h/a\\\\\\\\b/mozaru-idle\""},
      {"Japanese", "/home/山田/mozaru-idle", "Exec=\"/home/山田/mozaru-idle\""},
  };
  for (const Case& c : cases) {
    const Result<std::string> entry = IdleAutostartEntry(c.path);
    ASSERT_TRUE(entry.ok()) << c.name;
    // Only the first row spells out the wait; the other rows stop at the closing quote and rely on
    // the read-back below for the 300 seconds.
    EXPECT_NE(entry->find(c.exec), std::string::npos) << c.name << "\n"
                                                      << *entry;
    EXPECT_TRUE(IsIdleAutostartEntry(*entry)) << c.name;
    const std::optional<IdleAutostart> read = ReadIdleAutostart(*entry);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->wait_seconds, 300) << c.name;
    EXPECT_TRUE(read->enabled) << c.name;
  }
  // An entry is read line by line, so a path with a line break must give an error instead of a
  // broken Exec line.
  EXPECT_FALSE(IdleAutostartEntry("/h/a\nb/mozaru-idle").ok());
}

TEST(IdleAutostartEntryTest, ReadsTheUsersChanges) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<IdleAutostart> expected;
  };
  // No value means the entry does not start the launcher from its main group. A launcher entry
  // without a wait reads as 300 seconds, and both the space and the equals sign are accepted
  // before the number. A wait that is not a number gives 0 and disabled, not the default.
  const Case cases[] = {
      {"other wait", "[Desktop Entry]\nExec=/opt/m/mozaru-idle --wait 120\n",
       IdleAutostart{120, true}},
      {"hidden", "[Desktop Entry]\nExec=/opt/m/mozaru-idle\nHidden=true\n",
       IdleAutostart{300, false}},
      {"GNOME switch off",
       "[Desktop Entry]\nExec=/opt/m/mozaru-idle --wait=60\n"
       "X-GNOME-Autostart-enabled=false\n",
       IdleAutostart{60, false}},
      {"bad wait never runs",
       "[Desktop Entry]\nExec=/opt/m/mozaru-idle --wait soon\n",
       IdleAutostart{0, false}},
      {"someone else's entry", "[Desktop Entry]\nExec=/usr/bin/xterm\n",
       std::nullopt},
      {"Exec in another group",
       "[Desktop Entry]\nName=x\n[Desktop Action a]\nExec=/m/mozaru-idle\n",
       std::nullopt},
      {"not an entry", "Exec=/m/mozaru-idle\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<IdleAutostart> read = ReadIdleAutostart(c.text);
    ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.name;
    // Past the assertion both sides are present or both absent; the absent pair must stop here,
    // before either is dereferenced.
    if (!read) continue;
    EXPECT_EQ(read->wait_seconds, c.expected->wait_seconds) << c.name;
    EXPECT_EQ(read->enabled, c.expected->enabled) << c.name;
  }
}

TEST(AutostartFolderTest, FollowsTheBaseDirectoryRules) {
  using setup::AutostartFolder;
  EXPECT_EQ(AutostartFolder("/x/config", "/home/u"), "/x/config/autostart");
  EXPECT_EQ(AutostartFolder(nullptr, "/home/u"), "/home/u/.config/autostart");
  EXPECT_EQ(AutostartFolder("", "/home/u"), "/home/u/.config/autostart");
  // The rules call for an absolute path, so a relative one counts as unset, just like null and
  // empty.
  EXPECT_EQ(AutostartFolder("relative", "/home/u"),
            "/home/u/.config/autostart");
  // With no home either there is nothing to build a path from, and the caller gets no folder.
  EXPECT_EQ(AutostartFolder(nullptr, nullptr), std::nullopt);
}

// Gives each test its own delivery, target and autostart paths under one temporary root. The
// autostart folder is deliberately not created by SetUp, so a first install has to make it.
class IdleInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder("idle_install_test.");
    delivery_ = root_ / "delivery/";
    target_ = root_ / "share/mozaru-saver";
    autostart_ = root_ / "config/autostart";
    WriteFile(delivery_ / setup::kIdleName, "launcher", fs::perms(0755));
    fs::create_directories(target_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::vector<setup::Note> Install() {
    return setup::InstallIdleLauncher(delivery_.string(), target_.string(),
                                      autostart_.string());
  }
  fs::path Entry() const { return autostart_ / "mozaru-idle.desktop"; }

  fs::path root_, delivery_, target_, autostart_;
};

// True for an empty list as well, so the tests also look at the files instead of trusting the
// notes alone.
bool AllDone(const std::vector<setup::Note>& notes) {
  for (const setup::Note& note : notes) {
    if (note.kind != setup::Note::Kind::kDone) return false;
  }
  return true;
}

TEST_F(IdleInstallTest, WritesTheEntryOnceAndKeepsTheUsersChanges) {
  EXPECT_TRUE(AllDone(Install()));
  EXPECT_EQ(ReadFile(target_ / "mozaru-idle"), "launcher");
  const std::string entry = ReadFile(Entry());
  const std::optional<IdleAutostart> read = ReadIdleAutostart(entry);
  ASSERT_TRUE(read) << entry;
  EXPECT_NE(entry.find((target_ / "mozaru-idle").string()), std::string::npos);

  // The user waits longer and switches it off; a reinstall keeps both.
  const std::string changed = entry + "Hidden=true\n";
  WriteFile(Entry(), changed);
  // New launcher contents tell the two halves of a reinstall apart: the program must be replaced
  // while the entry stays byte for byte as the user left it.
  WriteFile(delivery_ / setup::kIdleName, "newer launcher", fs::perms(0755));
  EXPECT_TRUE(AllDone(Install()));
  EXPECT_EQ(ReadFile(Entry()), changed);
  EXPECT_EQ(ReadFile(target_ / "mozaru-idle"), "newer launcher");
  // Comparing the whole folder also catches a temporary or backup copy left beside the entry.
  EXPECT_EQ(test::Names(autostart_),
            std::set<std::string>{"mozaru-idle.desktop"});

  // The entry still carries the user's added line here, so an edit must not stop the uninstaller
  // from recognising and removing it.
  EXPECT_TRUE(AllDone(
      setup::UninstallIdleLauncher(target_.string(), autostart_.string())));
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_FALSE(fs::exists(target_ / "mozaru-idle"));
}

// An entry under the launcher's file name that starts another program must survive both install
// and uninstall, and each must report that not everything was done.
TEST_F(IdleInstallTest, LeavesWhatIsNotOursAlone) {
  WriteFile(Entry(), "[Desktop Entry]\nExec=/usr/bin/other\n");
  EXPECT_FALSE(AllDone(Install()));
  EXPECT_EQ(ReadFile(Entry()), "[Desktop Entry]\nExec=/usr/bin/other\n");
  EXPECT_FALSE(AllDone(
      setup::UninstallIdleLauncher(target_.string(), autostart_.string())));
  EXPECT_EQ(ReadFile(Entry()), "[Desktop Entry]\nExec=/usr/bin/other\n");

  // The ordinary file has to go first, because creating a link fails when its path is taken.
  fs::remove(Entry());
  WriteFile(root_ / "elsewhere", "precious");
  fs::create_symlink(root_ / "elsewhere", Entry());
  EXPECT_FALSE(AllDone(Install()));
  EXPECT_FALSE(AllDone(
      setup::UninstallIdleLauncher(target_.string(), autostart_.string())));
  // The link must be neither removed nor replaced, and the target's unchanged text shows that
  // nothing was written through it.
  EXPECT_TRUE(fs::is_symlink(Entry()));
  EXPECT_EQ(ReadFile(root_ / "elsewhere"), "precious");
}

// The target folder starts empty, so no earlier launcher can stand in for the one removed from the
// delivery. An entry written now would name a program that does not exist at each login.
TEST_F(IdleInstallTest, WritesNoEntryWithoutTheLauncher) {
  fs::remove(delivery_ / setup::kIdleName);
  EXPECT_FALSE(AllDone(Install()));
  EXPECT_FALSE(fs::exists(Entry()));
}

}  // namespace
}  // namespace mozaru
