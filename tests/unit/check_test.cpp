/*
 * Runs the check command on throwaway data folders and compares the printed report and the result
 * code. The fixture makes the folder, Write plants files in it, Check runs the command, and
 * Printed or Output looks at what the last run wrote. In these cases missing files still give 0,
 * while a skipped idiom group or an unreadable idiom file gives 1. Bad arguments fail the Result
 * itself, before anything is printed. The tests without the fixture call ReportIdleLauncher,
 * Printable and RunCheck directly on tables of inputs.
 */
#include "forms/companion/check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "forms/settings_file.h"
#include "model/settings.h"
#include "model/user_idioms.h"

namespace mozaru::tool {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and its own XDG_CONFIG_HOME. The variable belongs to the whole
// process, so TearDown has to put it back for whatever runs next.
class CheckTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char name[] = "/tmp/check_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    // The user's own idle launcher entry, if any, is none of these tests'
    // business.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
      // Copied into a string at once, since the setenv below may invalidate the pointer that
      // getenv returned.
      saved_config_ = config;
    }
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    if (saved_config_) {
      setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Writes the bytes as given, replacing an earlier file of that name, so a test can rewrite
  // Data.ini between runs. A folder in the name must already exist. The temporary stream closes at
  // the end of the statement, so the file is complete before Check reads it.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }

  // Runs `mozaru check --data <folder>` and keeps what it printed.
  int Check() {
    Args args({"--data", folder_});
    // Drops the report of the previous run; otherwise Printed could match a line from it in tests
    // that call Check more than once.
    out_.str("");
    const Result<int> ran = RunCheck(args, out_);
    EXPECT_TRUE(ran) << ran.message();
    // A failed Result becomes -1, which matches neither of the codes the tests expect, 0 and 1.
    return ran ? *ran : -1;
  }
  std::string Output() const { return out_.str(); }
  // Matches whole lines only: "  interval: 1000 ms" is not found in "  interval: 1000 ms
  // (default)". The newline put in front of the output lets its first line match too.
  bool Printed(const std::string& line) const {
    return ("\n" + out_.str()).find("\n" + line + "\n") != std::string::npos;
  }

  std::string folder_;
  // Empty when the variable was not set at all, which TearDown must tell apart from a variable set
  // to an empty string.
  std::optional<std::string> saved_config_;
  std::ostringstream out_;
};

TEST_F(CheckTest, CleanFolder) {
  // 疑心暗鬼 / 意味 / ぎしんあんき and 一石二鳥 / 得 / いっせきにちょう in
  // code page 932.
  Write("jukugo.txt",
        "\x8B\x5E\x90\x53\x88\xC3\x8B\x53\r\n\x88\xD3\x96\xA1\r\n"
        "\x82\xAC\x82\xB5\x82\xF1\x82\xA0\x82\xF1\x82\xAB\r\n"
        "\x88\xEA\x90\xCE\x93\xF1\x92\xB9\r\n\x93\xBE\r\n"
        "\x82\xA2\x82\xC1\x82\xB9\x82\xAB\x82\xC9\x82\xBF\x82\xE5\x82\xA4\r\n"
        "\r\n");
  Write("Data.ini",
        "[ColorSelect]\nAtai=1\n[Timer]\nInterval=750\n[TuikaOnly]\nAtai=1\n");
  // The empty seventh line is reported as dropped but does not raise the result to 1.
  EXPECT_EQ(Check(), 0);
  // The whole report is compared, so order and spacing count as well. No idle launcher line
  // appears, because the configuration folder inside the test folder does not exist. The last two
  // settings are absent from Data.ini and come out as off.
  EXPECT_EQ(Output(),
            "data folder: " + folder_ +
                "/\n"
                "jukugo.txt: Shift-JIS (code page 932), 7 lines\n"
                "  line 1: \"疑心暗鬼\"  reading \"ぎしんあんき\"  meaning "
                "\"意味\"\n"
                "  line 4: \"一石二鳥\"  reading \"いっせきにちょう\"  meaning "
                "\"得\"\n"
                "  line 7 dropped: empty lines at the end\n"
                "  2 idioms accepted, 0 groups skipped\n"
                "Data.ini: found\n"
                "  interval: 750 ms\n"
                "  colour by idiom: on\n"
                "  only user idioms: on\n"
                "  every screen: off\n"
                "  fit to screen: off\n");
}

TEST_F(CheckTest, SkippedGroupsAndLeftoverLines) {
  Write("jukugo.txt",
        "疑心暗鬼\n意味\nぎしんあんき\n"
        "　疑心暗鬼\n意味\nぎしんあんき\n"
        "𠮷野家\nm\nr\n"
        "𠮷日良辰\n吉日\nきちじつりょうしん\n"
        "\n\n\n"
        "一石二鳥\n得\n");
  EXPECT_EQ(Check(), 1);
  EXPECT_TRUE(Printed("jukugo.txt: UTF-8, 17 lines")) << Output();
  EXPECT_TRUE(
      Printed("  line 4: skipped \"　疑心暗鬼\": 5 characters, "
              "expected 4; its meaning and reading are skipped "
              "with it"))
      << Output();
  // A character outside the BMP is one character, in two UTF-16 units.
  EXPECT_TRUE(
      Printed("  line 7: skipped \"𠮷野家\": 3 characters, expected "
              "4; its meaning and reading are skipped with it"))
      << Output();
  EXPECT_TRUE(
      Printed("  line 10: \"𠮷日良辰\"  reading \"きちじつりょうしん\"  "
              "meaning \"吉日\""))
      << Output();
  EXPECT_TRUE(
      Printed("  line 13: skipped \"\": 0 characters, expected 4; its "
              "meaning and reading are skipped with it"))
      << Output();
  EXPECT_TRUE(Printed("  lines 16-17 dropped: an incomplete group at the end"))
      << Output();
  EXPECT_TRUE(Printed("  2 idioms accepted, 3 groups skipped")) << Output();
}

TEST_F(CheckTest, MissingAndUnreadableFiles) {
  Write("Data.ini", "[TuikaOnly]\nAtai=1\n");
  // Without jukugo.txt there are no user idioms, so the TuikaOnly setting is reported as on in the
  // file yet without effect.
  EXPECT_EQ(Check(), 0);
  EXPECT_TRUE(Printed(
      "jukugo.txt: not found; the saver uses its built-in idioms only"));
  EXPECT_TRUE(Printed("  interval: 1000 ms (default)")) << Output();
  EXPECT_TRUE(
      Printed("  only user idioms: off (on in Data.ini, but "
              "ignored: there are no user idioms)"))
      << Output();

  fs::remove(folder_ + "/Data.ini");
  // A folder in place of the file can be found but not read, and this fails even for root, unlike
  // a file without read permission.
  fs::create_directory(folder_ + "/jukugo.txt");
  EXPECT_EQ(Check(), 1);
  EXPECT_TRUE(
      Printed("jukugo.txt: cannot be read (Is a directory); the "
              "saver uses its built-in idioms only"))
      << Output();
  EXPECT_TRUE(Printed("Data.ini: not found; the defaults are used"));
}

TEST_F(CheckTest, SettingsTheSaverReplaces) {
  const struct {
    std::string file;
    const char* line;
  } kCases[] = {
      {"[Timer]\nInterval=0\n",
       "  interval: 1000 ms (Interval 0 is not above zero; the default is "
       "used)"},
      {"[Timer]\nInterval=-250\n",
       "  interval: 1000 ms (Interval -250 is not above zero; the default is "
       "used)"},
      {"[Timer]\nInterval=fast\n",
       "  interval: 1000 ms (Interval \"fast\" is not a whole number; the "
       "default is used)"},
      {"[Timer]\nInterval=600\n", "  interval: 600 ms"},
      {"[ColorSelect]\nAtai=yes\n",
       "  colour by idiom: off (Atai \"yes\" is not a whole number; read as "
       "0)"},
      {"[ColorSelect]\nAtai=2\n", "  colour by idiom: on"},
      {std::string("[Timer]\nInterval=750\n\0", 22),
       "  it holds a NUL byte: only the text before it is read, and the "
       "settings dialog will not overwrite it"},
  };
  for (const auto& c : kCases) {
    Write("Data.ini", c.file);
    Check();
    EXPECT_TRUE(Printed(c.line)) << Output();
  }
}

// Text from the user's files reaches the terminal as escapes, never as
// control sequences.
TEST_F(CheckTest, UserTextIsPrintedSafely) {
  // The first idiom is ESC, [, 2 and J, exactly four characters, so it is accepted and its escaped
  // form is printed. The literal is split after \x9B because the digits of "31m" would otherwise
  // be taken into the hex escape.
  Write("jukugo.txt",
        "\x1B[2J\nmeaning \xC2\x9B"
        "31m\nreading \xE2\x80\xAE"
        "txt\n"
        "\x1B]0;t\x07\nm\nr\n");
  Write("Data.ini", "[Timer]\nInterval=\x1B[31m\n");
  EXPECT_EQ(Check(), 1);
  const std::string out = Output();
  // Raw ESC and BEL, the one-character control sequence introducer U+009B, and the right-to-left
  // override U+202E must not appear anywhere in the report.
  for (const std::string bad : {"\x1B", "\x07", "\xC2\x9B", "\xE2\x80\xAE"}) {
    EXPECT_EQ(out.find(bad), std::string::npos) << out;
  }
  EXPECT_TRUE(
      Printed("  line 1: \"\\x1B[2J\"  reading \"reading \\u{202E}txt\"  "
              "meaning \"meaning \\u{009B}31m\""))
      << out;
  EXPECT_TRUE(
      Printed("  line 4: skipped \"\\x1B]0;t\\x07\": 6 characters, "
              "expected 4; its meaning and reading are skipped with "
              "it"))
      << out;
  EXPECT_TRUE(
      Printed("  interval: 1000 ms (Interval \"\\x1B[31m\" is not a "
              "whole number; the default is used)"))
      << out;
}

// A huge idiom file is read to its limit and a file full of holes to its
// first NUL byte, and the report says what was left out. A Data.ini past
// its limit is read no further, and the dialog does not rewrite it.
TEST_F(CheckTest, HugeFilesAreReadOnlyToTheirLimit) {
  // Groups that are skipped keep the report short: only the first ones are
  // described.
  const std::string group = "長すぎる熟語\nm\nr\n";
  // Two groups more than fit whole, so the file runs past the limit by more than one group
  // whatever the remainder is.
  const int64_t groups = kUserIdiomFileLimit / group.size() + 2;
  {
    std::ofstream file(folder_ + "/jukugo.txt", std::ios::binary);
    for (int64_t n = 0; n < groups; ++n) file << group;
  }
  const std::string padding = "; " + std::string(1000, '-') + "\n";
  std::string settings = "[ColorSelect]\nAtai=1\n";
  while (settings.size() <= kSettingsFileLimit) settings += padding;
  // Added once the padding has passed the limit, so this interval must go unread and the default
  // be reported, while the colour setting at the start still counts.
  settings += "[Timer]\nInterval=500\n";
  Write("Data.ini", settings);

  EXPECT_EQ(Check(), 1);
  // Read to the last line end within the limit.
  const int64_t whole_groups = kUserIdiomFileLimit / group.size();
  // A group is 23 bytes with line ends at offsets 18, 20 and 22. With a remainder of 20, the last
  // line end within it is at 18, so 19 more bytes are read. With a remainder of 10, rfind returns
  // npos and adding 1 wraps to 0. A remainder of 0 is handled apart, as rest - 1 would wrap and
  // search the whole group.
  const size_t rest = kUserIdiomFileLimit % group.size();
  const int64_t read =
      whole_groups * static_cast<int64_t>(group.size()) +
      static_cast<int64_t>(rest == 0 ? 0 : group.rfind('\n', rest - 1) + 1);
  const int64_t left = groups * static_cast<int64_t>(group.size()) - read;
  EXPECT_TRUE(Printed("  only the first " + std::to_string(read) +
                      " bytes are read (the limit): the " +
                      std::to_string(left) + " bytes after them are left out"))
      << Output().substr(Output().size() - 1000);
  EXPECT_TRUE(Printed("  it is longer than " +
                      std::to_string(kSettingsFileLimit) +
                      " bytes: only the text before that is read, and the "
                      "settings dialog will not overwrite it"));
  EXPECT_TRUE(Printed("  colour by idiom: on"));
  EXPECT_TRUE(Printed("  interval: 1000 ms (default)"));
  EXPECT_FALSE(SaveSettings(folder_ + "/Data.ini", {.colour_by_idiom = true,
                                                    .interval_ms = 750,
                                                    .only_user_idioms = false})
                   .ok());
  // The refused save must leave the file byte for byte as it was.
  std::ifstream kept(folder_ + "/Data.ini", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), settings);

  // A gigabyte of holes, as a sparse file takes no disk space.
  for (const char* name : {"jukugo.txt", "Data.ini"}) {
    // Cutting to 0 first removes the old text, so the file grown afterwards holds nothing but NUL
    // bytes.
    fs::resize_file(folder_ + "/" + name, 0);
    fs::resize_file(folder_ + "/" + name, int64_t{1} << 30);
  }
  EXPECT_EQ(Check(), 1);
  EXPECT_TRUE(
      Printed("  a NUL byte after 0 bytes ends the text: the "
              "1073741824 bytes from it on are left out"))
      << Output();
  EXPECT_TRUE(
      Printed("  it holds a NUL byte: only the text before it is "
              "read, and the settings dialog will not overwrite it"));
}

TEST_F(CheckTest, IdleLauncherEntry) {
  // The entry is looked up below XDG_CONFIG_HOME, which SetUp pointed at this config folder.
  fs::create_directories(folder_ + "/config/autostart");
  Write("config/autostart/mozaru-idle.desktop",
        "[Desktop Entry]\nExec=/opt/m/mozaru-idle --wait 600\nHidden=true\n");
  EXPECT_EQ(Check(), 0);
  EXPECT_TRUE(Printed("idle launcher: " + folder_ +
                      "/config/autostart/mozaru-idle.desktop: wait 600 s "
                      "(switched off)"))
      << Output();
}

TEST(IdleLauncherReportTest, WarnsWhereGnomeWouldBlankFirst) {
  struct Case {
    const char* name;
    const char* entry;
    std::optional<uint32_t> delay;
    const char* expected;
  };
  // Entry text and blank delay are passed in, so no row depends on the desktop running the tests.
  // Without a delay there is no warning. An entry without --wait is reported as 300 s, and a wait
  // equal to the delay already counts as not shorter, so the 300 against 300 row gets the warning.
  const Case cases[] = {
      {"not GNOME", "[Desktop Entry]\nExec=/m/mozaru-idle --wait 600\n",
       std::nullopt, "idle launcher: E: wait 600 s\n"},
      {"shorter than the blank",
       "[Desktop Entry]\nExec=/m/mozaru-idle --wait 120\n", 300,
       "idle launcher: E: wait 120 s\n"},
      {"GNOME blanks first", "[Desktop Entry]\nExec=/m/mozaru-idle\n", 300,
       "idle launcher: E: wait 300 s\n"
       "  the wait of 300 s is not shorter than GNOME's blank delay of 300 s "
       "(Settings, Power, Screen Blank), so the saver starts after 240 s of "
       "idleness instead\n"},
      {"refused wait", "[Desktop Entry]\nExec=/m/mozaru-idle --wait 0\n", 300,
       "idle launcher: E: its --wait is refused, so the launcher does "
       "not run\n"},
      {"someone else's", "[Desktop Entry]\nExec=/usr/bin/xterm\n", 300,
       "idle launcher: E is not the idle launcher's entry\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    ReportIdleLauncher("E", c.entry, c.delay, out);
    EXPECT_EQ(out.str(), c.expected) << c.name;
  }
}

TEST(PrintableTest, EscapesWhatATerminalWouldActOn) {
  const struct {
    std::string in;
    // A backslash in the input is doubled, so typed text that looks like \x1B cannot be mistaken
    // for an escaped ESC byte. Valid characters that need escaping show their code point, while
    // bytes that do not form UTF-8 are shown one by one: C2 9B becomes U+009B, but a lone C2
    // becomes \xC2. F4 90 80 80 would be U+110000, past the last code point, so it is treated as
    // four stray bytes.
    std::string out;
  } kCases[] = {
      {"疑心暗鬼 abc", "疑心暗鬼 abc"},
      {"a\tb", "a\\tb"},
      {"\x1B[0m", "\\x1B[0m"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7F", "\\x7F"},
      {"\\x1B", "\\\\x1B"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"\xC2\x9B", "\\u{009B}"},
      {"\xC2\xA0", "\xC2\xA0"},  // no-break space is text
      {"\xE2\x80\xAE", "\\u{202E}"},
      {"\xE2\x81\xA6", "\\u{2066}"},
      {"\xE2\x80\x94", "\xE2\x80\x94"},  // em dash is text
      // Bytes that are not UTF-8, such as a Shift-JIS value in Data.ini,
      // a cut sequence or an encoded surrogate, reach the terminal as
      // escapes; the characters around them stay.
      {"\xC2", "\\xC2"},
      {"\x82\xA0=1", "\\x82\\xA0=1"},
      {"\xE2\x80", "\\xE2\\x80"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"\xFF疑\x80", "\\xFF疑\\x80"},
      {"\xF0\xA0\xAE\xB7", "\xF0\xA0\xAE\xB7"},  // 𠮷, outside the BMP
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Printable(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(CheckArgsTest, BadArgumentsAreUsageErrors) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  const Case kCases[] = {
      {{"--data"}, "--data needs a value"},
      {{"--data", ""}, "--data needs a folder"},
      {{"--seed", "1"}, "check: unknown option '--seed'"},
      {{"extra"}, "check: unknown option 'extra'"},
  };
  for (const Case& c : kCases) {
    Args args(c.words);
    std::ostringstream out;
    const Result<int> ran = RunCheck(args, out);
    // The message is only meaningful on a failed Result, so the test stops here if the arguments
    // were accepted.
    ASSERT_FALSE(ran) << testing::PrintToString(c.words);
    EXPECT_EQ(ran.message(), c.message);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace mozaru::tool
