/*
 * Exercises reading and writing of the settings file on real files, each test in a temporary
 * folder of its own. The reading tests put raw bytes in place and compare the parsed values, then
 * what ToSaverSettings makes of them. The writing tests compare the whole file byte for byte, and
 * several list the folder as well, so a changed comment or a leftover temporary copy shows up. The
 * failure tests cover missing folders, refused text, a size limit and a read-only folder, and
 * expect the old contents to survive.
 */
#include "forms/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace mozaru {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder and the settings path inside it. Nothing stands at path_ until
// the test writes it, so a test can also put a directory or a link there.
class SettingsFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the name has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/settings_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // The closing slash matters: tests append file names straight to folder_.
    folder_ = std::string(name) + "/";
    path_ = SettingsPath(folder_);
  }
  // ReadOnlyFolder leaves the folder without write permission, and its entries could not be
  // deleted then, so the permissions come back first. The error_code overloads report failures
  // without throwing, and cleaning up does not fail a test.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }

  // Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
  // the bytes are there for the next read. The string's length counts, so NUL bytes are written
  // too.
  void Write(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Lists every entry, hidden ones included, so a temporary file left by a save would appear here.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string folder_;
  std::string path_;
};

// Raw values as the dialog sees them, then what the saver makes of them
// with one user idiom.
TEST_F(SettingsFolderTest, ReadsValuesWithDefaults) {
  // A number counts only as a whole and within int32_t: "12a" and 99999999999 both give the
  // default 1000. 0 and -5 are kept as raw values, and the saver falls back to 1000 for them. A
  // flag is on for any number but 0, so 2 and -1 turn it on, while "yes" is no number and leaves
  // it off. Section and key names match in any case. Fields not named in a row keep their
  // defaults.
  const struct {
    const char* file;  // nullptr: no file at all
    SettingsValues raw;
    int32_t saver_interval;
  } kCases[] = {
      {nullptr,
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"[Timer]\n",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"[Timer]\nInterval=\n",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"[Timer]\nInterval=abc\n",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"[Timer]\nInterval=12a\n",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"[Timer]\nInterval=99999999999\n",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"[Timer]\nInterval=750\n",
       {.colour_by_idiom = false,
        .interval_ms = 750,
        .only_user_idioms = false},
       750},
      {"[Timer]\nInterval = 600 \n",
       {.colour_by_idiom = false,
        .interval_ms = 600,
        .only_user_idioms = false},
       600},
      {"[Timer]\nInterval=0\n",
       {.colour_by_idiom = false, .interval_ms = 0, .only_user_idioms = false},
       1000},
      {"[Timer]\nInterval=-5\n",
       {.colour_by_idiom = false, .interval_ms = -5, .only_user_idioms = false},
       1000},
      {"[timer]\ninterval=1250\n[COLORSELECT]\nATAI=1\n",
       {.colour_by_idiom = true,
        .interval_ms = 1250,
        .only_user_idioms = false},
       1250},
      {"[ColorSelect]\nAtai=2\n[TuikaOnly]\nAtai=-1\n",
       {.colour_by_idiom = true, .interval_ms = 1000, .only_user_idioms = true},
       1000},
      {"[ColorSelect]\nAtai=yes\n[TuikaOnly]\nAtai=0\n",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      // Another section's key of the same name does not count.
      {"[Other]\nInterval=750\nAtai=1\n",
       {.colour_by_idiom = false,
        .interval_ms = 1000,
        .only_user_idioms = false},
       1000},
      {"\xEF\xBB\xBF[Timer]\nInterval=1500\n",
       {.colour_by_idiom = false,
        .interval_ms = 1500,
        .only_user_idioms = false},
       1500},
      {"\x80\xFF\xFE garbage\n[Timer]\nInterval=750\n",
       {.colour_by_idiom = false,
        .interval_ms = 750,
        .only_user_idioms = false},
       750},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file ? testing::PrintToString(std::string(c.file))
                        : "no file");
    std::error_code ignored;
    // Without this a case would see the file of the one before it, and nullptr would not mean that
    // no file is there.
    fs::remove(path_, ignored);
    if (c.file != nullptr) Write(c.file);
    EXPECT_EQ(ReadSettingsFile(path_), c.raw);
    const SaverSettings settings =
        ToSaverSettings(ReadSettingsFile(SettingsPath(folder_)), 1);
    EXPECT_EQ(settings.interval_ms, c.saver_interval);
    EXPECT_EQ(settings.colour_by_idiom, c.raw.colour_by_idiom);
    EXPECT_EQ(settings.only_user_idioms, c.raw.only_user_idioms);
  }
}

TEST_F(SettingsFolderTest, OnlyUserIdiomsNeedsUserIdioms) {
  Write("[TuikaOnly]\nAtai=1\n");
  EXPECT_TRUE(ReadSettingsFile(path_).only_user_idioms);
  // The flag stays on in the raw values and is dropped only in the saver's, when the count of user
  // idioms is 0. The dialog can therefore still show what the file says.
  EXPECT_FALSE(ToSaverSettings(ReadSettingsFile(SettingsPath(folder_)), 0)
                   .only_user_idioms);
  EXPECT_TRUE(ToSaverSettings(ReadSettingsFile(SettingsPath(folder_)), 1)
                  .only_user_idioms);
}

TEST_F(SettingsFolderTest, UnreadableFileGivesDefaults) {
  // A directory at the path exists but cannot be read as a file. The error must therefore differ
  // from the one for a missing file, which IsMissing tells apart, though both end in the defaults
  // for ReadSettingsFile.
  ASSERT_TRUE(fs::create_directory(path_));
  const Result<SettingsText> text = ReadSettingsText(path_);
  ASSERT_FALSE(text);
  EXPECT_FALSE(platform::IsMissing(text.error()));
  EXPECT_FALSE(text.message().empty());
  EXPECT_EQ(ReadSettingsFile(path_), SettingsValues{});
}

// A new file follows the user's umask, as any file an editor makes.
TEST_F(SettingsFolderTest, NewFile) {
  // With 077 the group and other bits are cleared, so the usual 0666 of a new file becomes 0600.
  // The umask belongs to the whole process, so it is put back before the first assertion that
  // could leave the test.
  const mode_t saved = umask(077);
  const Status saved_settings = SaveSettings(
      path_,
      {.colour_by_idiom = true, .interval_ms = 750, .only_user_idioms = false});
  umask(saved);
  ASSERT_TRUE(saved_settings.ok());
  // Every setting is written, also those the caller left at their defaults, such as Wait=300 and
  // Start=1.
  EXPECT_EQ(Contents(),
            "[ColorSelect]\nAtai=1\n[Timer]\nInterval=750\n"
            "[TuikaOnly]\nAtai=0\n[Idle]\nWait=300\nStart=1\n"
            "[Screens]\nAll=0\nFit=0\n");
  EXPECT_EQ(ReadSettingsFile(path_),
            (SettingsValues{.colour_by_idiom = true,
                            .interval_ms = 750,
                            .only_user_idioms = false}));
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(Names(), std::set<std::string>{"Data.ini"});
}

// A file edited by hand keeps every byte but the values written: comments,
// blank lines, other sections, lines that are no entry at all, CR LF line
// ends, a last line without its line end.
TEST_F(SettingsFolderTest, RewriteKeepsEverythingElse) {
  Write(
      "; written by hand\r\n"
      "\r\n"
      "[timer]\r\n"
      "; how fast\r\n"
      "interval = 500\r\n"
      "Other=keep me\r\n"
      "a line that is no entry\r\n"
      "=no key\r\n"
      "\r\n"
      "[Mine]\r\n"
      "Name=\xe5\x80\xa4\x82\xA0\r\n"
      "; the end");
  // A mode set by hand; the check at the end shows that the rewrite carries it over to the new
  // contents.
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  ASSERT_TRUE(SaveSettings(path_, {.colour_by_idiom = false,
                                   .interval_ms = 1500,
                                   .only_user_idioms = true})
                  .ok());

  EXPECT_EQ(ReadSettingsFile(path_),
            (SettingsValues{.colour_by_idiom = false,
                            .interval_ms = 1500,
                            .only_user_idioms = true}));
  // The value 500 is replaced inside its line, so the lower-case key and the spaces around the
  // equals sign stay. The last line first gets its missing line end, and the sections the file
  // lacks follow it, with CR LF like the rest.
  EXPECT_EQ(Contents(),
            "; written by hand\r\n"
            "\r\n"
            "[timer]\r\n"
            "; how fast\r\n"
            "interval = 1500\r\n"
            "Other=keep me\r\n"
            "a line that is no entry\r\n"
            "=no key\r\n"
            "\r\n"
            "[Mine]\r\n"
            "Name=\xe5\x80\xa4\x82\xA0\r\n"
            "; the end\r\n"
            "[ColorSelect]\r\n"
            "Atai=0\r\n"
            "[TuikaOnly]\r\n"
            "Atai=1\r\n"
            "[Idle]\r\n"
            "Wait=300\r\n"
            "Start=1\r\n"
            "[Screens]\r\n"
            "All=0\r\n"
            "Fit=0\r\n");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(Names(), std::set<std::string>{"Data.ini"});
}

// Where a key stands twice, the one the reader takes is the one changed; a
// missing key joins the end of its section.
TEST_F(SettingsFolderTest, RewriteChangesTheEntryTheReaderTakes) {
  // The last of two equal keys wins, so 750 becomes 1250 and 500 stays. Atai goes directly under
  // its heading, ahead of the blank line that separates it from the next section.
  Write("[Timer]\nInterval=500\nInterval=750\n\n[ColorSelect]\n\n[x]\n");
  ASSERT_TRUE(WriteSettingValue(path_, "TIMER", "INTERVAL", "1250").ok());
  ASSERT_TRUE(WriteSettingValue(path_, "ColorSelect", "Atai", "1").ok());
  EXPECT_EQ(Contents(),
            "[Timer]\nInterval=500\nInterval=1250\n\n[ColorSelect]\nAtai=1\n\n"
            "[x]\n");
  EXPECT_EQ(ReadSettingsFile(path_).interval_ms, 1250);
  EXPECT_TRUE(ReadSettingsFile(path_).colour_by_idiom);
}

TEST_F(SettingsFolderTest, RewriteKeepsByteOrderMarkAndLink) {
  const std::string real = folder_ + "real.ini";
  std::ofstream(real, std::ios::binary)
      << "\xEF\xBB\xBF[Timer]\nInterval=500\n";
  // Replacing path_ itself would turn the link into a plain file and leave real.ini with the old
  // value. The write has to reach the file behind the link.
  fs::create_symlink(real, path_);
  ASSERT_TRUE(WriteSettingValue(path_, "Timer", "Interval", "1250").ok());
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(ReadSettingsFile(path_).interval_ms, 1250);
  EXPECT_TRUE(Contents().starts_with("\xEF\xBB\xBF[Timer]"));
  EXPECT_EQ(Names(), (std::set<std::string>{"Data.ini", "real.ini"}));
}

TEST_F(SettingsFolderTest, WritesInOrderAndStopsAtTheFirstFailure) {
  std::vector<std::string> calls;
  int fail_at = 0;
  // Records each call, then either fails or passes it on to the real writer. It captures fail_at
  // by reference, so the test can change it between saves. The count is at least 1 when compared,
  // so a fail_at of 0 means no failure.
  const SettingWriter writer =
      [&](const std::string& path, std::string_view section,
          std::string_view key, std::string_view value) -> Status {
    calls.push_back(std::string(section) + "/" + std::string(key) + "=" +
                    std::string(value));
    if (static_cast<int>(calls.size()) == fail_at) {
      return Error{path + " failed"};
    }
    return WriteSettingValue(path, section, key, value);
  };

  ASSERT_TRUE(SaveSettings(path_,
                           {.colour_by_idiom = true,
                            .interval_ms = 1250,
                            .only_user_idioms = true},
                           writer)
                  .ok());
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "ColorSelect/Atai=1", "Timer/Interval=1250",
                       "TuikaOnly/Atai=1", "Idle/Wait=300", "Idle/Start=1",
                       "Screens/All=0", "Screens/Fit=0"}));

  calls.clear();
  // The second call is the one for Timer/Interval, so only ColorSelect/Atai has reached the file
  // when the save stops. Nothing is rolled back, and the later writes are not tried.
  fail_at = 2;
  EXPECT_EQ(SaveSettings(path_,
                         {.colour_by_idiom = false,
                          .interval_ms = 500,
                          .only_user_idioms = false},
                         writer)
                .message(),
            path_ + " failed");
  EXPECT_EQ(calls.size(), 2u);
  // The colour went in before the failure; the rest is as it was.
  EXPECT_EQ(ReadSettingsFile(path_),
            (SettingsValues{.colour_by_idiom = false,
                            .interval_ms = 1250,
                            .only_user_idioms = true}));
}

TEST_F(SettingsFolderTest, FailuresNameThePathAndChangeNothing) {
  // The parent folder does not exist, and a save must report that and not create it.
  const std::string missing = folder_ + "gone/Data.ini";
  EXPECT_EQ(SaveSettings(missing, {}).message(), missing + " に書き込めません");
  EXPECT_FALSE(fs::exists(folder_ + "gone"));

  ASSERT_TRUE(fs::create_directory(path_));
  EXPECT_EQ(WriteSettingValue(path_, "Timer", "Interval", "750").message(),
            path_ + " に書き込めません");
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_EQ(Names(), std::set<std::string>{"Data.ini"});
  // Removes the directory so that a plain file can take its place below.
  fs::remove(path_);

  // Text that would add lines or entries of its own is refused.
  Write("[Timer]\nInterval=500\n");
  // The cases cover a line feed, a carriage return and a NUL in the value, a closing bracket in
  // the section, an equals sign in the key, and an empty section or key. The value is a
  // std::string with a given length because a plain literal would end at the NUL.
  const struct {
    const char* section;
    const char* key;
    std::string value;
  } kUnsafe[] = {
      {"Timer", "Interval", "750\n[Evil]\nx=1"},
      {"Timer", "Interval", "750\r"},
      {"Timer", "Interval", std::string("750\0x", 5)},
      {"Timer]\n[Evil", "Interval", "750"},
      {"Tim]er", "Interval", "750"},
      {"Timer", "Inter=val", "750"},
      {"", "Interval", "750"},
      {"Timer", "", "750"},
  };
  for (const auto& c : kUnsafe) {
    EXPECT_EQ(WriteSettingValue(path_, c.section, c.key, c.value).message(),
              path_ + " に書き込めません")
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(Contents(), "[Timer]\nInterval=500\n");

  // A NUL byte ends what is read, so a rewrite would lose what follows it.
  const std::string binary("[Timer]\nInterval=500\n\0tail", 26);
  // The length of 26 is 21 bytes of text, the NUL and the 4 bytes of "tail". Reading still finds
  // the 500 that stands before the NUL, but the write is refused and all 26 bytes stay.
  Write(binary);
  EXPECT_EQ(WriteSettingValue(path_, "Timer", "Interval", "750").message(),
            path_ + " に書き込めません");
  EXPECT_EQ(Contents(), binary);
  EXPECT_EQ(ReadSettingsFile(path_).interval_ms, 500);
}

// A write that fails halfway, here on the file size limit, must leave the
// old file and no temporary copy behind.
TEST_F(SettingsFolderTest, FailedWriteLeavesNoTemporaryFile) {
  const std::string old = "[Timer]\nInterval=500\n";
  Write(old);
  // With 4096 digits the new contents exceed the 1024-byte limit set below, while the old file of
  // 21 bytes is well under it.
  const std::string long_value(4096, '7');
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that the code can report.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again without
  // special rights.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status result =
      WriteSettingValue(path_, "Timer", "Interval", long_value);
  // Both the limit and the handler hold for the whole process, so they are put back before the
  // checks, whose own output could otherwise hit the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(result.message(), path_ + " に書き込めません");
  EXPECT_EQ(Contents(), old);
  EXPECT_EQ(Names(), std::set<std::string>{"Data.ini"});
}

TEST_F(SettingsFolderTest, ReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  Write("[Timer]\nInterval=500\n");
  // Mode 0500 lets the folder be listed and entered but takes no new entries. The file keeps its
  // own mode, so the failure expected here comes from the folder alone.
  ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);
  EXPECT_EQ(SaveSettings(path_, {}).message(), path_ + " に書き込めません");
  EXPECT_EQ(Contents(), "[Timer]\nInterval=500\n");
  EXPECT_EQ(Names(), std::set<std::string>{"Data.ini"});
}

}  // namespace
}  // namespace mozaru
