// The registrations on real files in a private home: what is written, what
// is left alone, and what the notes say about it.
#include "forms/registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/uninstall.h"
#include "platform/config_file.h"
#include "tests/support/files.h"

namespace mozaru::setup {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;

// Joins the texts of one kind of note, each ended by a newline, so a test can search them all at
// once or compare with an empty string to show that there were none.
std::string Said(const std::vector<Note>& notes, Note::Kind kind) {
  std::string text;
  for (const Note& note : notes) {
    if (note.kind == kind) text += note.text + "\n";
  }
  return text;
}

// The escapes yield two different things: a backslash before a real line break, which continues
// the resource on the next line, and the two characters \n, which end one entry of the programs
// list. The last real line break ends the list itself.
constexpr char kAppDefaults[] =
    "*timeout:\t0:10:00\n*programs:\t\\\n\t\tmaze --root\t\\n\n";

// Lays out a private home and the system's defaults file below one temporary folder. The defaults
// file lies outside home, so tests that run several rows can delete home between them and keep it.
// Both daemons count as present unless a test says otherwise.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder("registration_test.");
    places_.home = (root_ / "home").string();
    places_.data_home = (root_ / "home/.local/share").string();
    places_.app_defaults = (root_ / "XScreenSaver").string();
    places_.has_xscreensaver = true;
    places_.has_mate_screensaver = true;
    WriteFile(places_.app_defaults, kAppDefaults);
    // Only the path is set; no program is put there, and registering works without one.
    module_ = places_.data_home + "/mozaru-saver/mozaru-xscreensaver";
    // Neither this file nor the theme entry exists after SetUp. A test that needs one beforehand
    // has to write it.
    preferences_ = root_ / "home/.xscreensaver";
    theme_ = root_ /
             "home/.local/share/applications/screensavers/"
             "mozaru-saver.desktop";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  RegistrationPlaces places_;
  std::string module_;
  fs::path preferences_;
  fs::path theme_;
};

// Registers in a list the user already has, then unregisters; the list has to come back byte for
// byte and the theme entry has to go.
TEST_F(RegistrationTest, EditsInPlaceKeepingTheFilesMode) {
  const std::string mine = "lock: True\nprograms: maze --root \\n\n";
  WriteFile(preferences_, mine, fs::perms(0600));
  const std::vector<Note> notes = RegisterModule(places_, module_);
  EXPECT_EQ(Said(notes, Note::Kind::kProblem), "");
  EXPECT_NE(ReadFile(preferences_).find(module_), std::string::npos);
  EXPECT_EQ(fs::status(preferences_).permissions(), fs::perms(0600));
  EXPECT_TRUE(fs::is_regular_file(theme_));
  // No temporary file is left beside them.
  std::vector<std::string> names;
  // Home should hold .local and .xscreensaver, and the theme's folder its one entry. A temporary
  // file left in either would show up as a fourth name.
  for (const fs::path& folder :
       {preferences_.parent_path(), theme_.parent_path()}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
  }
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".local", ".xscreensaver",
                                             "mozaru-saver.desktop"}));

  UnregisterModule(places_, module_);
  EXPECT_EQ(ReadFile(preferences_), mine);
  EXPECT_FALSE(fs::exists(theme_));
}

// The files the installer makes for the user follow the user's umask, as
// the ones their daemons would make.
TEST_F(RegistrationTest, NewFilesFollowTheUmask) {
  fs::create_directories(places_.home);
  // The umask belongs to the whole process, so it is put back right after the call, before an
  // assertion can leave the test. With 077 the usual 0666 of a new file becomes 0600.
  const mode_t saved = umask(077);
  const std::vector<Note> notes = RegisterModule(places_, module_);
  umask(saved);
  EXPECT_EQ(Said(notes, Note::Kind::kProblem), "");
  ASSERT_TRUE(fs::is_regular_file(preferences_));
  ASSERT_TRUE(fs::is_regular_file(theme_));
  EXPECT_EQ(fs::status(preferences_).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(theme_).permissions(), fs::perms(0600));
}

TEST_F(RegistrationTest, LeavesWhatItCannotReadAndSaysWhy) {
  struct Case {
    const char* name;
    // Puts the obstacles in place of the preferences file and the theme entry, starting from a
    // home that has just been deleted.
    void (*plant)(const fs::path& preferences, const fs::path& theme,
                  const fs::path& root);
    const char* said;
  };
  const Case cases[] = {
      {"links",
       [](const fs::path& preferences, const fs::path& theme,
          const fs::path& root) {
         WriteFile(root / "elsewhere", "programs: x \\n\n");
         // Making the theme's folder makes home along with it, which the link at the preferences
         // path needs.
         fs::create_directories(theme.parent_path());
         fs::create_symlink(root / "elsewhere", preferences);
         fs::create_symlink(root / "elsewhere", theme);
       },
       "is a symbolic link"},
      {"unreadable text and someone else's entry",
       [](const fs::path& preferences, const fs::path& theme, const fs::path&) {
         // With two programs lists it is unclear which one counts, and the theme entry runs a
         // program other than the module, so neither file is ours to edit.
         WriteFile(preferences, "programs: a \\n\nprograms: b \\n\n");
         WriteFile(theme, "[Desktop Entry]\nExec=/usr/bin/other\n");
       },
       "more than one programs list"},
      {"folders",
       [](const fs::path& preferences, const fs::path& theme, const fs::path&) {
         fs::create_directories(preferences);
         fs::create_directories(theme);
       },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "home");
    c.plant(preferences_, theme_, root_);
    // Only the first row writes this file. It lies outside home and so stays for the later rows,
    // where it must remain untouched as well.
    const std::string elsewhere = ReadFile(root_ / "elsewhere");
    const std::vector<Note> notes = RegisterModule(places_, module_);
    EXPECT_NE(Said(notes, Note::Kind::kProblem).find(c.said), std::string::npos)
        << Said(notes, Note::Kind::kProblem);
    EXPECT_EQ(ReadFile(root_ / "elsewhere"), elsewhere);
    const std::vector<Note> gone = UnregisterModule(places_, module_);
    EXPECT_EQ(ReadFile(root_ / "elsewhere"), elsewhere);
    // Unregistering meets the same obstacles and has to report them too, not pass over them in
    // silence.
    EXPECT_NE(Said(gone, Note::Kind::kProblem), "");
  }
}

// A file that a rename would part from its other names, or that the user
// made read-only, is the user's to change: registering and unregistering
// leave it as it is and say why.
TEST_F(RegistrationTest, LeavesAHardLinkedOrReadOnlyListAlone) {
  const std::string list = "programs:\t\\\n\t\tmaze --root\t\\n\n";
  struct Case {
    const char* name;
    fs::perms perms;
    bool linked;
    const char* said;
  };
  const Case cases[] = {
      {"hard link", fs::perms(0644), true, "has other hard links"},
      {"read-only", fs::perms(0444), false, "is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "home");
    // The second name lies beside home, so deleting home does not take it away.
    fs::remove(root_ / "other-name");
    WriteFile(preferences_, list, c.perms);
    if (c.linked) fs::create_hard_link(preferences_, root_ / "other-name");
    const std::vector<Note> registered = RegisterModule(places_, module_);
    EXPECT_NE(Said(registered, Note::Kind::kProblem).find(c.said),
              std::string::npos)
        << Said(registered, Note::Kind::kProblem);
    // Renaming a new file over the old one needs write permission on the folder only, so a mode of
    // 0444 would not stop it by itself; the file has to be left alone by an explicit check.
    EXPECT_EQ(ReadFile(preferences_), list);
    // A rename would put a new file under this name and leave the old one to other-name, and the
    // count would drop from 2 to 1.
    EXPECT_EQ(fs::hard_link_count(preferences_), c.linked ? 2u : 1u);
    EXPECT_EQ(fs::status(preferences_).permissions(), c.perms);
  }
}

// A change that another program saved between our read and our rename
// stays: the rewrite gives up instead, and leaves no copy of its own behind.
TEST_F(RegistrationTest, AChangeSavedMeanwhileIsNotLost) {
  // Both texts have the same length, so a change cannot be told by the file's size alone.
  const std::string read_text = "programs: maze --root \\n\n";
  const std::string theirs = "programs: deco --root \\n\n";
  struct Case {
    const char* name;
    void (*save)(const fs::path& path, const std::string& text);
  };
  const Case cases[] = {
      {"written in place to the same size",
       [](const fs::path& path, const std::string& text) {
         // Opening for both reading and writing keeps the file and overwrites it from the start;
         // writing alone would empty it first. The temporary stream closes at the end of the
         // statement, so the text is in the file before the replacement is tried.
         std::fstream(path, std::ios::binary | std::ios::in | std::ios::out)
             << text;
       }},
      {"replaced by a rename",
       [](const fs::path& path, const std::string& text) {
         // Here the path comes to name a different file, where the other row changes the content
         // of the same one.
         WriteFile(path.string() + ".new", text);
         fs::rename(path.string() + ".new", path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "home");
    WriteFile(preferences_, read_text);
    // Keeps what the file was when it was read. ReplaceConfigFile gets it back below and must
    // refuse once the file no longer matches, so the other program's save has to fall between the
    // two calls.
    const Result<platform::ConfigFile> read =
        platform::ReadConfigFile(preferences_);
    ASSERT_TRUE(read.ok()) << read.message();
    c.save(preferences_, theirs);
    const Status replaced = platform::ReplaceConfigFile(
        preferences_, "programs: maze --root \\n ours \\n\n", *read);
    EXPECT_FALSE(replaced.ok());
    EXPECT_NE(replaced.message().find("changed by another program"),
              std::string::npos)
        << replaced.message();
    EXPECT_EQ(ReadFile(preferences_), theirs);
    // The preferences file is the only entry that may be left in home; an abandoned copy would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(preferences_.parent_path()),
                            fs::directory_iterator()),
              1);
  }
}

TEST_F(RegistrationTest, MakesNothingForADaemonThatIsNotThere) {
  places_.has_xscreensaver = false;
  places_.has_mate_screensaver = false;
  // No daemon means no notes at all, not even a problem, and the folder for the theme entry is not
  // made either.
  EXPECT_TRUE(RegisterModule(places_, module_).empty());
  EXPECT_FALSE(fs::exists(preferences_));
  EXPECT_FALSE(fs::exists(theme_.parent_path()));
}

// An entry for a build of the user's own is neither taken over by the
// install nor removed by the uninstall; an uninstall that finds nothing
// says so, and names the entries that still run the module.
TEST_F(RegistrationTest, TheUsersOwnBuildOutlivesInstallAndUninstall) {
  // The entry runs a program of the same file name from another folder, so ours can be told from
  // it only by the full path. The leading dash marks it as switched off, and that, its title and
  // its interval have to survive too.
  const std::string mine =
      "programs:\t\\\n"
      "- \"My build\" /opt/mozaru/mozaru-xscreensaver --root --interval 800"
      "\t\\n\n";
  WriteFile(preferences_, mine);
  const fs::path target = root_ / "home/.local/share/mozaru-saver";
  // The same path as module_, so the first uninstall finds a program to remove and the second one
  // does not.
  WriteFile(target / "mozaru-xscreensaver", "module", fs::perms(0755));

  EXPECT_EQ(Said(RegisterModule(places_, module_), Note::Kind::kProblem), "");
  const std::string registered = ReadFile(preferences_);
  EXPECT_NE(registered.find(module_), std::string::npos);
  // Leaves off the final line break, since the list may go on after the user's entry. Position 0
  // means that their text still opens the file unchanged.
  EXPECT_EQ(registered.find(mine.substr(0, mine.size() - 1)), 0u) << registered;

  const std::vector<Note> removed = Uninstall(places_, target.string());
  EXPECT_EQ(Said(removed, Note::Kind::kProblem), "");
  EXPECT_EQ(ReadFile(preferences_), mine);
  EXPECT_NE(Said(removed, Note::Kind::kDone)
                .find("left the entry for /opt/mozaru/mozaru-xscreensaver in " +
                      preferences_.string()),
            std::string::npos)
      << Said(removed, Note::Kind::kDone);

  // The program is gone by now, which is the one problem reported; the entry that remains is still
  // named among the notes of what was done.
  const std::vector<Note> again = Uninstall(places_, target.string());
  EXPECT_EQ(Said(again, Note::Kind::kProblem),
            "nothing was installed in " + target.string() + "\n");
  EXPECT_NE(Said(again, Note::Kind::kDone)
                .find("left the entry for /opt/mozaru/mozaru-xscreensaver"),
            std::string::npos);
  EXPECT_EQ(ReadFile(preferences_), mine);
}

TEST_F(RegistrationTest, UninstallKeepsTheUsersData) {
  const fs::path target = root_ / "home/.local/share/mozaru-saver";
  WriteFile(target / "もざるセーバー.scr", "saver", fs::perms(0755));
  WriteFile(target / "mozaru-settings", "settings", fs::perms(0755));
  WriteFile(target / "mozaru-xscreensaver", "module", fs::perms(0755));
  // From here on, our files stand beside those of others in shared folders. Uninstalling has to
  // remove the single files and then only the folders left empty: scalable/ goes, 48x48/ stays
  // because of other.png.
  WriteFile(target / "locale/ja/LC_MESSAGES/mozaru-saver.mo", "catalogue");
  // A catalogue of another program in the same folder is not ours.
  WriteFile(target / "locale/de/LC_MESSAGES/other.mo", "not ours");
  const fs::path theme = root_ / "home/.local/share/icons/hicolor";
  WriteFile(theme / "48x48/apps/mozaru-saver.png", "icon");
  WriteFile(theme / "scalable/apps/mozaru-saver.svg", "icon");
  WriteFile(theme / "48x48/apps/other.png", "not ours");
  WriteFile(target / "MozaruData/Data.ini", "[Timer]\nInterval=500\n");
  WriteFile(target / "MozaruData/jukugo.txt", "一期一会\n\n\n");
  RegisterModule(places_, module_);
  // Without this check the file's absence after the uninstall could also mean that it had never
  // been made.
  ASSERT_TRUE(fs::exists(preferences_));

  const std::vector<Note> notes = Uninstall(places_, target.string());
  EXPECT_EQ(Said(notes, Note::Kind::kProblem), "");
  EXPECT_NE(Said(notes, Note::Kind::kDone)
                .find("kept " + (target / "MozaruData").string()),
            std::string::npos);
  // The installer made ~/.xscreensaver and nobody changed it since.
  EXPECT_FALSE(fs::exists(preferences_));
  EXPECT_FALSE(fs::exists(theme_));
  EXPECT_FALSE(fs::exists(target / "もざるセーバー.scr"));
  EXPECT_FALSE(fs::exists(target / "mozaru-settings"));
  EXPECT_FALSE(fs::exists(target / "mozaru-xscreensaver"));
  EXPECT_FALSE(fs::exists(target / "locale/ja"));
  EXPECT_EQ(ReadFile(target / "locale/de/LC_MESSAGES/other.mo"), "not ours");
  EXPECT_FALSE(fs::exists(theme / "48x48/apps/mozaru-saver.png"));
  EXPECT_FALSE(fs::exists(theme / "scalable"));
  EXPECT_EQ(ReadFile(theme / "48x48/apps/other.png"), "not ours");
  EXPECT_EQ(ReadFile(target / "MozaruData/Data.ini"),
            "[Timer]\nInterval=500\n");
  EXPECT_EQ(ReadFile(target / "MozaruData/jukugo.txt"), "一期一会\n\n\n");
}

}  // namespace
}  // namespace mozaru::setup
