// The text edits of xscreensaver's preferences: our entry added, found,
// moved and taken out, with every other byte kept.
#include "model/xscreensaver_programs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "model/mate_theme.h"
#include "tests/support/xscreensaver_list.h"

namespace mozaru {
namespace {

// Feeds fixed preference texts to the functions that add and remove the module's entry and
// compares whole results, so that one changed blank or line end fails a test. An edited text goes
// back in to show that a second adding changes nothing, then through the removal to show what is
// left, while test::ModuleEntryNumber reads the entry's place from the result. The constants at
// the top are the common input and depend on one another; beyond them the tests share no state and
// can run in any order. The last test turns to the desktop entry for MATE.
constexpr char kPath[] =
    "/home/u/.local/share/mozaru-saver/mozaru-xscreensaver";
// What the installer writes for kPath, on a line of its own.
constexpr char kOurs[] =
    "\t\t\"Mozaru Saver\"  "
    "/home/u/.local/share/mozaru-saver/mozaru-xscreensaver --root\t\\n";

// A small stand-in for /etc/X11/app-defaults/XScreenSaver, laid out as the
// real one is.
constexpr char kAppDefaults[] =
    "! app-defaults\n"
    "*timeout:\t\t0:10:00\n"
    "*cycle:\t\t\t0:10:00\n"
    "\n"
    "*programs:\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n\n"
    "\n"
    "*hacks.maze.name: Maze\n";

// The programs resource of kAppDefaults as a preferences file spells it: without the leading star
// and without a final line end. A test can therefore go on with a backslash and a line end, which
// continue the list into our entry. It must change together with kAppDefaults, and its three
// entries are why ours is number 4 behind it.
constexpr char kStockList[] =
    "programs:\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n";

// Makes a std::string so that + can join the pieces, which two plain literals do not allow. It
// stops at the first NUL, so a text that needs one has it appended separately.
std::string S(const char* text) { return text; }

// Each row goes through up to three steps on the same text: add, add again, and take out where the
// row allows it.
TEST(XscreensaverProgramsTest, AddsOurEntryKeepingEveryOtherByte) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    ProgramsChange change;
    // Counted from 1, disabled entries included: in the first row maze, the disabled noseguy and
    // blitspin stand before ours, which makes it 4.
    int number;  // ours for xscreensaver-command -select
  };
  // In these literals \\n is the two characters that end an entry, and \\\n is a backslash before
  // a real line end, which continues the list. To append, the last line gains that backslash, or
  // the list would stop before our entry. Where the list already ended in a continuation, our line
  // carries the backslash on instead. An entry without its \\n gets one at the start of our line,
  // or the two would run together as one command.
  const Case cases[] = {
      {"list as settings writes it, other keys after",
       "timeout:\t0:05:00\n"
       "programs:\t\\\n"
       "\t\tmaze --root\t\\n\\\n"
       "-\t\tnoseguy --root\t\\n\\\n"
       "\t\tblitspin --root\t\\n\n"
       "\n"
       "lock:\tTrue\n",
       "timeout:\t0:05:00\n"
       "programs:\t\\\n"
       "\t\tmaze --root\t\\n\\\n"
       "-\t\tnoseguy --root\t\\n\\\n"
       "\t\tblitspin --root\t\\n\\\n" +
           S(kOurs) +
           "\n"
           "\n"
           "lock:\tTrue\n",
       ProgramsChange::kAdded, 4},
      {"list ending in a continuation and an empty line",
       "programs:\t\\\n"
       "- GL: \t\tsuperquadrics --root\t\\n\\\n"
       "\t\t      \"Named\" \t\tdeco --root\t\\n\\\n"
       "\n"
       "mode: random\n",
       "programs:\t\\\n"
       "- GL: \t\tsuperquadrics --root\t\\n\\\n"
       "\t\t      \"Named\" \t\tdeco --root\t\\n\\\n" +
           S(kOurs) +
           "\\\n"
           "\n"
           "mode: random\n",
       ProgramsChange::kAdded, 3},
      {"last entry without its \\n", "programs: maze --root\n",
       "programs: maze --root\\\n\\n" + S(kOurs) + "\n", ProgramsChange::kAdded,
       2},
      {"empty list", "programs:\n", "programs:\t\\\n" + S(kOurs) + "\n",
       ProgramsChange::kAdded, 1},
      {"CRLF lines", "programs:\t\\\r\n\t\tmaze --root\t\\n\r\nlock: False\r\n",
       "programs:\t\\\r\n\t\tmaze --root\t\\n\\\r\n" + S(kOurs) +
           "\r\nlock: False\r\n",
       ProgramsChange::kAdded, 2},
      {"a comment that names programs is no list",
       "# programs: old\nprograms:\t\\\n\t\tmaze --root\t\\n\n",
       "# programs: old\nprograms:\t\\\n\t\tmaze --root\t\\n\\\n" + S(kOurs) +
           "\n",
       ProgramsChange::kAdded, 2},
      {"already there, disabled by the user, stays so",
       "programs:\t\\\n\t\tmaze --root\t\\n\\\n-\t\t" + S(kPath) +
           " --root\t\\n\n",
       "programs:\t\\\n\t\tmaze --root\t\\n\\\n-\t\t" + S(kPath) +
           " --root\t\\n\n",
       ProgramsChange::kNone, 2},
      {"an earlier install at another path is moved, its options kept",
       "programs:\t\\\n\t\t\"Mine\" "
       "/old/place/mozaru-saver/mozaru-xscreensaver "
       "--root "
       "--interval 500\t\\n\\\n\t\tmaze --root\t\\n\n",
       "programs:\t\\\n\t\t\"Mine\" " + S(kPath) +
           " --root --interval 500\t\\n\\\n\t\tmaze --root\t\\n\n",
       ProgramsChange::kMoved, 1},
      {"an earlier install split over lines as settings writes it",
       "programs:\t\\\n"
       "\t\t      \"Mozaru\"\t\t\t      \\\n"
       "\t\t\t\t  /old/mozaru-saver/mozaru-xscreensaver   \\\n"
       "\t\t\t\t  --root\t\t\t\t    \\n\\\n"
       "\t\t\t\tmaze --root\t\t\t\t    \\n\n",
       "programs:\t\\\n"
       "\t\t      \"Mozaru\"\t\t\t      \\\n"
       "\t\t\t\t  " +
           S(kPath) +
           "   \\\n"
           "\t\t\t\t  --root\t\t\t\t    \\n\\\n"
           "\t\t\t\tmaze --root\t\t\t\t    \\n\n",
       ProgramsChange::kMoved, 1},
      {"a build of the user's own elsewhere stays as it is",
       "programs:\t\\\n"
       "- \"My build\" /opt/mozaru/mozaru-xscreensaver --root --interval 800"
       "\t\\n\n",
       "programs:\t\\\n"
       "- \"My build\" /opt/mozaru/mozaru-xscreensaver --root --interval 800"
       "\t\\n\\\n" +
           S(kOurs) + "\n",
       ProgramsChange::kAdded, 2},
      {"a program of that name found on PATH is someone else's",
       "programs:\t\\\n\t\tmozaru-xscreensaver --root\t\\n\n",
       "programs:\t\\\n\t\tmozaru-xscreensaver --root\t\\n\\\n" + S(kOurs) +
           "\n",
       ProgramsChange::kAdded, 2},
      {"no list: the stock list and ours go before the file's lines",
       "timeout: 0:05:00\nlock: False",
       "# Added by the Mozaru saver: xscreensaver's own list of savers with "
       "the\n# kanji puzzle at its end.\n" +
           S(kStockList) + "\\\n" + S(kOurs) +
           "\ntimeout: 0:05:00\nlock: False",
       ProgramsChange::kAdded, 4},
  };
  for (const Case& c : cases) {
    // The stock list is offered to every row but shows up in the last one alone, whose text has no
    // list.
    const Result<ProgramsEdit> edit =
        AddModuleEntry(c.before, kPath, std::string_view(kAppDefaults));
    // A failed result has no text to compare, so the test stops here instead of reading through
    // it.
    ASSERT_TRUE(edit.ok()) << c.name << ": " << edit.message();
    EXPECT_EQ(edit->text, c.after) << c.name;
    EXPECT_EQ(edit->change, c.change) << c.name;
    // An entry that is moved changes its path and not its place: both such rows expect 1, where
    // the old entry stood before maze.
    EXPECT_EQ(test::ModuleEntryNumber(edit->text, kPath), c.number) << c.name;
    // A second install finds the entry and adds none.
    const Result<ProgramsEdit> again =
        AddModuleEntry(edit->text, kPath, std::string_view(kAppDefaults));
    ASSERT_TRUE(again.ok()) << c.name;
    EXPECT_EQ(again->text, edit->text) << c.name;
    // This holds for the moved rows too: once the path is rewritten the entry counts as present,
    // so a second run reports neither a move nor an addition.
    EXPECT_EQ(again->change, ProgramsChange::kNone) << c.name;
    // Taking ours out again gives back the file where we only added lines
    // to a list whose entries were all ended.
    if (c.change == ProgramsChange::kAdded &&
        c.before.find("programs:") != std::string::npos &&
        c.before.find("\\n") != std::string::npos) {
      // Three added rows do not get here: the entry without its \\n, the empty list and the file
      // without a list. Lists of those shapes make the round trip in
      // UnregisterUndoesExactlyWhatRegisterAdded, which also passes the app-defaults to the
      // removal.
      const Result<ProgramsEdit> removed = RemoveModuleEntry(edit->text, kPath);
      ASSERT_TRUE(removed.ok()) << c.name;
      EXPECT_EQ(removed->text, c.before) << c.name;
      EXPECT_EQ(removed->change, ProgramsChange::kRemoved) << c.name;
    }
  }
}

// Covers lists that were not necessarily written by AddModuleEntry, so the entries differ in name,
// blanks and line breaks.
TEST(XscreensaverProgramsTest, RemovesOnlyOurEntries) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // Has one blank between name and path where kOurs has two, so the removal cannot rely on finding
  // the installer's exact text. It ends in a continuation, so another line has to follow it.
  const std::string ours_line =
      "\t\t\"Mozaru Saver\" " + S(kPath) + " --root\t\\n\\\n";
  // When ours is last, the backslash on the line before has to go with it; left there, it would
  // draw "lock: False" into the list. On a shared line just the entry and its own \\n go, and the
  // neighbours stay on that line.
  const Case cases[] = {
      {"in the middle, a line of its own",
       "programs:\t\\\n\t\tmaze --root\t\\n\\\n" + ours_line +
           "\t\tdeco --root\t\\n\n\nlock: False\n",
       "programs:\t\\\n\t\tmaze --root\t\\n\\\n"
       "\t\tdeco --root\t\\n\n\nlock: False\n"},
      {"last, the line before stops continuing",
       "programs:\t\\\n\t\tmaze --root\t\\n\\\n-\t\t\"Mozaru Saver 2\" " +
           S(kPath) + " --root\t\\n\nlock: False\n",
       "programs:\t\\\n\t\tmaze --root\t\\n\nlock: False\n"},
      {"sharing a line with another entry",
       "programs: maze --root \\n \"Mozaru Saver\" " + S(kPath) +
           " --root \\n deco --root\n",
       "programs: maze --root \\n deco --root\n"},
      {"split over lines, twice",
       "programs:\t\\\n"
       "\t\t      \"Mozaru Saver\"\t\\\n"
       "\t\t\t\t  " +
           S(kPath) +
           "   \\\n"
           "\t\t\t\t  --root\t\\n\\\n"
           "\t\t\t\tmaze --root\t\\n\\\n" +
           ours_line + "\n",
       "programs:\t\\\n"
       "\t\t\t\tmaze --root\t\\n\\\n"
       "\n"},
      {"absent: nothing changes", "programs:\t\\\n\t\tmaze --root\t\\n\n",
       "programs:\t\\\n\t\tmaze --root\t\\n\n"},
      {"no list at all", "lock: False\n", "lock: False\n"},
  };
  for (const Case& c : cases) {
    const Result<ProgramsEdit> edit = RemoveModuleEntry(c.before, kPath);
    // Having nothing to remove is a success: the rows without our entry, or without a list, return
    // their text as it was.
    ASSERT_TRUE(edit.ok()) << c.name << ": " << edit.message();
    EXPECT_EQ(edit->text, c.after) << c.name;
    // In the row that holds our entry twice this fails if only the first was taken out.
    EXPECT_EQ(test::ModuleEntryNumber(edit->text, kPath), std::nullopt)
        << c.name;
  }
}

// What a register adds, the unregister takes out again, byte for byte, and
// nothing else: not an entry of the user's for the same module, not a
// per-user install's entry, not the stock list a file without a list got,
// however oddly the list ends.
TEST(XscreensaverProgramsTest, UnregisterUndoesExactlyWhatRegisterAdded) {
  // Lies in another folder than kPath, so a per-user entry and the package's entry can stand in
  // one list and must be told apart.
  constexpr char kPackaged[] = "/usr/libexec/xscreensaver/mozaru-xscreensaver";
  struct Case {
    const char* name;
    std::string before;
    const char* path;
    std::string kept;  // stays in the list while ours is in it
  };
  // Runs the same module as ours but under the user's name and options, and must survive the
  // removal. It has no line end, so it is found whether or not a continuation backslash follows
  // it.
  const std::string users_own =
      "\t\t\"Mine\" " + S(kPath) +
      " --root --interval 1500 --colour-by-idiom\t\\n";
  // The rows differ mainly in how the text ends, since that is what adding has to alter: a missing
  // \\n, a missing final line end, blanks after the colon. RemoveModuleEntry is not given the
  // earlier text, so whatever was altered must be recognisable in the edited text itself.
  const Case cases[] = {
      {"the user's own entry for the module, with options",
       "programs:\t\\\n\t\tmaze --root\t\\n\\\n" + users_own + "\n", kPath,
       users_own},
      {"a per-user install's entry, and the package's module",
       "programs:\t\\\n" + S(kOurs) + "\n", kPackaged, S(kOurs)},
      {"only timeout and mode", "timeout:\t0:05:00\nmode:\t\tone\n", kPath,
       "timeout:\t0:05:00\nmode:\t\tone\n"},
      {"only timeout and mode, no final line end",
       "timeout:\t0:05:00\nmode:\t\tone", kPath, "mode:\t\tone"},
      {"a last entry without \\n", "programs: maze --root\nlock: False\n",
       kPath, "maze --root"},
      {"a continuation without a final line end",
       "programs:\t\\\n\t\tmaze --root\t\\n\\", kPath, "maze --root"},
      {"blanks after an empty list", "programs:   \n\nlock: False\n", kPath,
       "lock: False"},
      {"an empty list that continues into a blank line",
       "programs:\t\\\n\nlock: False\n", kPath, "lock: False"},
      {"a list ending in a lone backslash", "programs: maze --root \\n \\",
       kPath, "maze --root"},
      {"someone else's entry called Mozaru Saver",
       "programs:\t\\\n\t\t\"Mozaru Saver\"  /opt/other/saver --root\t\\n\n",
       kPath, "/opt/other/saver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<ProgramsEdit> added =
        AddModuleEntry(c.before, c.path, std::string_view(kAppDefaults));
    ASSERT_TRUE(added.ok()) << added.message();
    EXPECT_NE(added->text.find(c.kept), std::string::npos) << added->text;
    // In the first row the user's own entry already satisfies this, as it runs the same path.
    EXPECT_TRUE(test::ModuleEntryNumber(added->text, c.path).has_value())
        << added->text;
    // Two entries of one name would be one line in xscreensaver-settings.
    const size_t named = added->text.find("\"Mozaru Saver\"");
    // The second search starts one past the first hit. If the name is absent, npos + 1 wraps to 0
    // and the search again finds nothing, so this demands at most one such entry, not exactly one.
    // Rows that already hold the name force ours to do without it.
    EXPECT_EQ(added->text.find("\"Mozaru Saver\"", named + 1),
              std::string::npos)
        << added->text;
    const Result<ProgramsEdit> again =
        AddModuleEntry(added->text, c.path, std::string_view(kAppDefaults));
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(again->text, added->text);

    // With the app-defaults passed in, the rows that had no list must lose the stock list as well
    // as our entry.
    const Result<ProgramsEdit> removed =
        RemoveModuleEntry(added->text, c.path, std::string_view(kAppDefaults));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(removed->text, c.before);
  }
}

TEST(XscreensaverProgramsTest, LeavesAFileItCannotReadAlone) {
  struct Case {
    const char* name;
    std::string file;
    const char* path;
    bool app_defaults;
  };
  // The row without any list differs from the one that succeeds in the adding test by the missing
  // app-defaults: there is then no list to start from. The path with a blank is refused because
  // the command is split at blanks.
  const Case cases[] = {
      {"NUL byte", S("programs: maze\n") + '\0' + "x\n", kPath, true},
      {"two lists", "programs: maze \\n\nprograms: deco \\n\n", kPath, true},
      {"no list and no stock list", "lock: False\n", kPath, false},
      {"a path xscreensaver would split", "programs: maze \\n\n",
       "/home/my name/.local/share/mozaru-saver/mozaru-xscreensaver", true},
      {"a relative path", "programs: maze \\n\n", "mozaru-xscreensaver", true},
  };
  for (const Case& c : cases) {
    // Naming the optional type gives both branches a common type; a plain literal and nullopt have
    // none.
    const Result<ProgramsEdit> edit = AddModuleEntry(
        c.file, c.path,
        c.app_defaults ? std::optional<std::string_view>(kAppDefaults)
                       : std::nullopt);
    EXPECT_FALSE(edit.ok()) << c.name;
    // The message is read from a failed result alone; if the edit succeeded, the check before this
    // one reports it.
    EXPECT_FALSE(edit.ok() ? false : edit.message().empty()) << c.name;
  }
  // Removal refuses a NUL byte too, although this text holds no entry of ours to take out.
  EXPECT_FALSE(RemoveModuleEntry(S("programs: a\n") + '\0', kPath).ok());
}

// A user without ~/.xscreensaver gets the stock list and timeout exactly as
// the app-defaults spell them, and our entry after the stock ones.
TEST(XscreensaverProgramsTest, NewFileHoldsTheStockListAndOurs) {
  const Result<std::string> file = NewPreferences(kAppDefaults, kPath);
  ASSERT_TRUE(file.ok()) << file.message();
  // Just the tail is spelled out, because a comment heads the file. The timeout comes first, then
  // the list, both without the star of the app-defaults.
  const std::string expected_tail =
      "timeout:\t\t0:10:00\n" + S(kStockList) + "\\\n" + S(kOurs) + "\n";
  EXPECT_TRUE(file->starts_with("# ")) << *file;
  EXPECT_TRUE(file->ends_with(expected_tail)) << *file;
  // Of the settings in kAppDefaults, cycle must not be carried over into the new file.
  EXPECT_EQ(file->find("cycle"), std::string::npos);
  EXPECT_EQ(test::ModuleEntryNumber(*file, kPath), 4);

  // Our entry has to be out before the file can count as unchanged: the same check on the file
  // that still holds it, further down, is false.
  const Result<ProgramsEdit> removed = RemoveModuleEntry(*file, kPath);
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(IsUnchangedNewPreferences(removed->text, kAppDefaults));
  // Anything the user changed since keeps the file.
  EXPECT_FALSE(
      IsUnchangedNewPreferences(removed->text + "lock: True\n", kAppDefaults));
  EXPECT_FALSE(IsUnchangedNewPreferences(*file, kAppDefaults));

  // App-defaults without a programs list give an error and not a file with our entry alone.
  EXPECT_FALSE(NewPreferences("*timeout: 0:10:00\n", kPath).ok());
}

TEST(MateThemeTest, EntryRunsTheModuleFromMatesFolder) {
  const std::string entry = MateThemeEntry();
  // The line ends on both sides make this match a whole line and not part of a longer one.
  EXPECT_NE(entry.find("\nCategories=Screensaver;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=/usr/libexec/xscreensaver/mozaru-xscreensaver "
                       "--root\n"),
            std::string::npos);
  EXPECT_TRUE(IsMateThemeEntry(entry));
  // The delivery ships the same entry for a system-wide install, written
  // by the build with the translations of po/.
  std::ifstream shipped(MOZARU_DELIVERY_DIR "/mozaru-saver.desktop",
                        std::ios::binary);
  // Reads the file byte for byte. A missing file reads as empty text, so it fails here as well.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(shipped), {}), entry);
  // The module's file name in Exec decides, whatever the folder or the displayed name.
  EXPECT_TRUE(IsMateThemeEntry(
      "[Desktop Entry]\nName=Renamed\nExec=/opt/x/mozaru-xscreensaver\n"));
  EXPECT_FALSE(IsMateThemeEntry(
      "[Desktop Entry]\nName=Other\nExec=/usr/libexec/xscreensaver/maze\n"));
  // The same kind of Exec line does not count without the [Desktop Entry] group above it.
  EXPECT_FALSE(IsMateThemeEntry("Exec=/x/mozaru-xscreensaver\n"));
}

}  // namespace
}  // namespace mozaru
