// The idle launcher's autostart entry: its text, how it is recognised and
// read back, and what the installer and the uninstaller do with it on real
// files.
#include "model/idle_autostart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "forms/autostart.h"
#include "tests/support/files.h"

// The expected entries name only what differs from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mozaru {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// The entry as the installer writes it: the path quoted where the rules
// ask, '%' doubled, no wait of its own; read back, it names the same path.
TEST(IdleAutostartEntryTest, WritesThePathSoThatItReadsBack) {
  struct Case {
    const char* name;
    const char* path;
    const char* exec;
  };
  // Two layers of escaping add up in a quoted path. Quoting puts a backslash before a quote,
  // dollar, backtick or backslash, and the string rules of the file then double each backslash. So
  // one backslash in the path becomes two and then four in the file, and a dollar sign gets two in
  // front of it.
  const Case cases[] = {
      {"plain", "/home/u/.local/share/mozaru-saver/mozaru-idle",
       "Exec=/home/u/.local/share/mozaru-saver/mozaru-idle\n"},
      {"space", "/home/a b/mozaru-idle", "Exec=\"/home/a b/mozaru-idle\"\n"},
      {"quote and dollar", "/h/\"$x`/mozaru-idle",
       "Exec=\"/h/\\\\\"\\\\$x\\\\`/mozaru-idle\"\n"},
      {"backslash", "/h/a\\b/mozaru-idle",
       "Exec=\"/h/a\\\\\\\\b/mozaru-idle\"\n"},
      {"percent", "/h/100%/mozaru-idle", "Exec=/h/100%%/mozaru-idle\n"},
      {"Japanese", "/home/山田/mozaru-idle", "Exec=/home/山田/mozaru-idle\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> entry = setup::IdleAutostartEntry(c.path);
    ASSERT_TRUE(entry.ok()) << entry.message();
    EXPECT_TRUE(entry->starts_with("[Desktop Entry]\n")) << *entry;
    EXPECT_NE(entry->find(c.exec), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\nNoDisplay=true\n"), std::string::npos);
    EXPECT_EQ(entry->find("--wait"), std::string::npos) << *entry;
    // The comparison covers the other fields as well: an entry just written must read back with no
    // wait, not hidden and not refused.
    EXPECT_EQ(setup::ReadIdleAutostartText(*entry),
              (IdleAutostart{.program = c.path}));
  }
  // A line break in the path would end the Exec line early, so no entry is made at all.
  EXPECT_FALSE(setup::IdleAutostartEntry("/h/a\nb/mozaru-idle").ok());
  // The byte F6 is an o with diaeresis in Latin-1 but no valid UTF-8 here, and the message has to
  // give that as the reason.
  const Result<std::string> latin1 =
      setup::IdleAutostartEntry("/home/J\xF6rg/mozaru-idle");
  ASSERT_FALSE(latin1.ok());
  EXPECT_NE(latin1.message().find("not UTF-8"), std::string::npos);
}

// Entries as users, older installers and the package write them.
TEST(IdleAutostartEntryTest, ReadsEntriesAsTheDesktopsDo) {
  struct Case {
    const char* name;
    const char* text;
    // No value means that the text is not an entry for this launcher, which differs from an entry
    // that is recognised but hidden, switched off or refused.
    std::optional<IdleAutostart> expected;
  };
  const Case cases[] = {
      {"bare name", "[Desktop Entry]\nExec=mozaru-idle\n",
       IdleAutostart{.program = "mozaru-idle"}},
      {"absolute path", "[Desktop Entry]\nExec=/usr/bin/mozaru-idle\n",
       IdleAutostart{.program = "/usr/bin/mozaru-idle"}},
      {"quoted with a wait, as older installers wrote it",
       "[Desktop Entry]\nExec=\"/home/a b/mozaru-idle\" --wait 300\n",
       IdleAutostart{.program = "/home/a b/mozaru-idle", .wait_seconds = 300}},
      {"%% is a percent sign",
       "[Desktop Entry]\nExec=/h/100%%/mozaru-idle --wait=60\n",
       IdleAutostart{.program = "/h/100%/mozaru-idle", .wait_seconds = 60}},
      {"string escapes first", "[Desktop Entry]\nExec=/a\\sb/mozaru-idle\n",
       std::nullopt},
      {"a field code alone is dropped",
       "[Desktop Entry]\nExec=mozaru-idle %U\n",
       IdleAutostart{.program = "mozaru-idle"}},
      {"Hidden", "[Desktop Entry]\nExec=mozaru-idle\nHidden=true\n",
       IdleAutostart{.program = "mozaru-idle", .hidden = true}},
      {"the GNOME key",
       "[Desktop Entry]\nExec=mozaru-idle\nX-GNOME-Autostart-enabled=false\n",
       IdleAutostart{.program = "mozaru-idle", .gnome_disabled = true}},
      {"the GNOME key on",
       "[Desktop Entry]\nExec=mozaru-idle\nX-GNOME-Autostart-enabled=true\n"
       "Hidden=false\n",
       IdleAutostart{.program = "mozaru-idle"}},
      {"a wait the launcher refuses",
       "[Desktop Entry]\nExec=mozaru-idle --wait soon\n",
       IdleAutostart{.program = "mozaru-idle", .refused = true}},
      {"someone else's", "[Desktop Entry]\nExec=/usr/bin/xterm\n",
       std::nullopt},
      {"a name that only ends alike",
       "[Desktop Entry]\nExec=/usr/bin/not-mozaru-idle\n", std::nullopt},
      {"Exec in another group",
       "[Desktop Entry]\nName=x\n[Desktop Action a]\nExec=mozaru-idle\n",
       std::nullopt},
      {"unbalanced quote", "[Desktop Entry]\nExec=\"mozaru-idle\n",
       std::nullopt},
      {"not an entry", "Exec=mozaru-idle\n", std::nullopt},
  };
  // In the case with the string escape, \s turns into a space before the line is split into words.
  // The program is then /a with b/mozaru-idle as its argument, so the entry is not the launcher's.
  // A wait of "soon" still leaves the program recognised and only sets refused.
  for (const Case& c : cases) {
    EXPECT_EQ(setup::ReadIdleAutostartText(c.text), c.expected) << c.name;
  }
}

TEST(AutostartFolderTest, FollowsTheBaseDirectoryRules) {
  using setup::AutostartFolder;
  // The first argument is the configuration folder and counts only if it is an absolute path.
  // Null, empty and relative values fall back to .config in the home folder, and without either
  // there is no folder to name.
  EXPECT_EQ(AutostartFolder("/x/config", "/home/u"), "/x/config/autostart");
  EXPECT_EQ(AutostartFolder(nullptr, "/home/u"), "/home/u/.config/autostart");
  EXPECT_EQ(AutostartFolder("", "/home/u"), "/home/u/.config/autostart");
  EXPECT_EQ(AutostartFolder("relative", "/home/u"),
            "/home/u/.config/autostart");
  EXPECT_EQ(AutostartFolder(nullptr, nullptr), std::nullopt);
}

// Gives each test its own temporary tree with a delivery folder, a target folder and the path of
// an autostart folder, so the real files of the user are not touched. The autostart folder is not
// made in SetUp, so a first install has to create it.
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

  // Returns the notes alone; a test that needs entry_refused or another target calls
  // InstallIdleLauncher itself.
  std::vector<setup::Note> Install() {
    return setup::InstallIdleLauncher(delivery_.string(), target_.string(),
                                      autostart_.string())
        .notes;
  }
  fs::path Entry() const { return autostart_ / "mozaru-idle.desktop"; }

  fs::path root_, delivery_, target_, autostart_;
};

// True for an empty list as well, so the tests check the files beside it and do not rely on the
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
  const std::optional<IdleAutostart> read = setup::ReadIdleAutostartText(entry);
  ASSERT_TRUE(read) << entry;
  // The entry must start the installed copy, not the one in the delivery folder.
  EXPECT_NE(entry.find((target_ / "mozaru-idle").string()), std::string::npos);

  // The user waits longer and switches it off; a reinstall keeps both.
  const std::string changed = entry + "Hidden=true\n";
  WriteFile(Entry(), changed);
  // The new content tells the two copies apart: a reinstall replaces the program while it leaves
  // the changed entry as it was.
  WriteFile(delivery_ / setup::kIdleName, "newer launcher", fs::perms(0755));
  EXPECT_TRUE(AllDone(Install()));
  EXPECT_EQ(ReadFile(Entry()), changed);
  EXPECT_EQ(ReadFile(target_ / "mozaru-idle"), "newer launcher");
  // The entry must be the only name in the folder, so a temporary file left behind by the writing
  // would fail here.
  EXPECT_EQ(test::Names(autostart_),
            std::set<std::string>{"mozaru-idle.desktop"});

  // The added Hidden line does not make the entry foreign: it still names the launcher in the
  // target folder, so it goes together with the program.
  EXPECT_TRUE(AllDone(
      setup::UninstallIdleLauncher(target_.string(), autostart_.string())));
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_FALSE(fs::exists(target_ / "mozaru-idle"));
}

TEST_F(IdleInstallTest, LeavesWhatIsNotOursAlone) {
  // This entry has the launcher's file name but starts another program, so both installing and
  // uninstalling must keep it and report something other than done.
  WriteFile(Entry(), "[Desktop Entry]\nExec=/usr/bin/other\n");
  EXPECT_FALSE(AllDone(Install()));
  EXPECT_EQ(ReadFile(Entry()), "[Desktop Entry]\nExec=/usr/bin/other\n");
  EXPECT_FALSE(AllDone(
      setup::UninstallIdleLauncher(target_.string(), autostart_.string())));
  EXPECT_EQ(ReadFile(Entry()), "[Desktop Entry]\nExec=/usr/bin/other\n");

  // The link can only be created once the plain file is gone, since create_symlink fails on a path
  // that exists.
  fs::remove(Entry());
  WriteFile(root_ / "elsewhere", "precious");
  fs::create_symlink(root_ / "elsewhere", Entry());
  EXPECT_FALSE(AllDone(Install()));
  EXPECT_FALSE(AllDone(
      setup::UninstallIdleLauncher(target_.string(), autostart_.string())));
  // is_symlink looks at the link itself, so this shows that it was neither removed nor replaced by
  // a file. The next check shows that nothing was written through it.
  EXPECT_TRUE(fs::is_symlink(Entry()));
  EXPECT_EQ(ReadFile(root_ / "elsewhere"), "precious");
}

// An older entry of this launcher, with its --wait, is kept by a reinstall
// and taken away by the uninstall; an entry of the user's own for another
// mozaru-idle (the package's) is left by both and named.
TEST_F(IdleInstallTest, TakesAwayOnlyTheEntryForItsOwnLauncher) {
  const std::string older = "[Desktop Entry]\nExec=\"" +
                            (target_ / "mozaru-idle").string() +
                            "\" --wait 600\n";
  WriteFile(Entry(), older);
  EXPECT_TRUE(AllDone(Install()));
  EXPECT_EQ(ReadFile(Entry()), older);
  EXPECT_TRUE(AllDone(
      setup::UninstallIdleLauncher(target_.string(), autostart_.string())));
  EXPECT_FALSE(fs::exists(Entry()));

  // The file name matches but the folder does not: the entry starts /usr/bin/mozaru-idle, while
  // this installation's launcher lies in the target folder. The whole path decides whose entry it
  // is.
  const std::string users = "[Desktop Entry]\nExec=/usr/bin/mozaru-idle\n";
  WriteFile(Entry(), users);
  const std::vector<setup::Note> install = Install();
  EXPECT_FALSE(AllDone(install));
  EXPECT_EQ(ReadFile(Entry()), users);
  const std::vector<setup::Note> notes =
      setup::UninstallIdleLauncher(target_.string(), autostart_.string());
  EXPECT_EQ(ReadFile(Entry()), users);
  // Keeping the entry does not keep the program: the copy in the target folder is removed all the
  // same.
  EXPECT_FALSE(fs::exists(target_ / "mozaru-idle"));
  bool named = false;
  for (const setup::Note& note : notes) {
    // Both paths have to stand in the same note, the entry that was left and the program it
    // starts, so that the user can tell which file is meant.
    named |= note.text.find(Entry().string()) != std::string::npos &&
             note.text.find("/usr/bin/mozaru-idle") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

// A folder whose name is not UTF-8 cannot be named in a desktop entry: the
// launcher is copied, no entry is written, and the installer says so.
TEST_F(IdleInstallTest, RefusesAnEntryForAPathThatIsNotUtf8) {
  // File names on Linux are plain bytes, so such a folder can exist and the launcher can be copied
  // into it, although its path cannot go into the entry.
  const fs::path latin1 = root_ / "J\xF6rg";
  fs::create_directories(latin1);
  const setup::IdleInstall install = setup::InstallIdleLauncher(
      delivery_.string(), latin1.string(), autostart_.string());
  EXPECT_TRUE(install.entry_refused);
  EXPECT_FALSE(AllDone(install.notes));
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_TRUE(fs::exists(latin1 / "mozaru-idle"));
}

TEST_F(IdleInstallTest, WritesNoEntryWithoutTheLauncher) {
  // With nothing to deliver, an entry would start a program that is not there at each login.
  fs::remove(delivery_ / setup::kIdleName);
  EXPECT_FALSE(AllDone(Install()));
  EXPECT_FALSE(fs::exists(Entry()));
}

}  // namespace
}  // namespace mozaru
