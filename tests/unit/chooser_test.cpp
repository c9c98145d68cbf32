/*
 * Checks which kinds of puzzle IdiomChooser deals, and in what order. The tests give a chooser a
 * numbered list of user idioms, draw slates from it with a fixed-seed Generator, and look at each
 * slate's puzzle_case and at the source and index of its columns. The chooser remembers used
 * idioms from one call to the next, so what a slate may hold depends on those drawn before it.
 */
#include "model/chooser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace mozaru {
namespace {

std::vector<IdiomEntry> UserIdioms(int count) {
  std::vector<IdiomEntry> idioms;
  for (int i = 0; i < count; ++i) {
    std::u16string idiom = u"自作";
    // The full-width letter makes each idiom different and keeps it at four characters: 0 gives
    // 自作Ａ語, 1 gives 自作Ｂ語.
    idiom += static_cast<char16_t>(u'Ａ' + i);
    idiom += u'語';
    idioms.push_back({idiom, u"意味", u"よみ"});
  }
  return idioms;
}

char CaseLetter(PuzzleCase c) {
  switch (c) {
    case PuzzleCase::kUser:
      return 'U';
    case PuzzleCase::kMixed:
      return 'M';
    case PuzzleCase::kBuiltIn:
      break;
  }
  return 'B';
}

// The order of puzzle kinds for a number of user idioms, with and without
// the only-user setting: U user, M mixed, B built-in.
TEST(ChooserTest, OrderOfPuzzles) {
  const std::string b37(37, 'B');
  struct Case {
    const char* name;
    int users;
    bool only_user;
    std::string expected;
  };
  // The counts fit a built-in table of 150 entries, with a new round once fewer than four are
  // left. One user idiom takes 3 built-in ones, then 36 puzzles take 144, leaving 3; two take 2,
  // then 37 puzzles take 148, leaving none. With the flag on and at least four user idioms, a
  // remainder is not mixed in: five still give only U.
  const Case cases[] = {
      {"none", 0, false, b37 + "B"},
      {"none, flag ignored", 0, true, b37 + "B"},
      {"one", 1, false, "M" + std::string(36, 'B') + "M"},
      {"two", 2, false, "M" + b37 + "M"},
      {"three", 3, false, "M" + b37 + "M"},
      {"four", 4, false, "U" + b37 + "U"},
      {"six", 6, false, "UM" + b37 + "U"},
      {"one, only user", 1, true, "MMMM"},
      {"three, only user", 3, true, "MMMM"},
      {"four, only user", 4, true, "UUUU"},
      {"five, only user", 5, true, "UUUUU"},
      {"six, only user", 6, true, "UUUUUU"},
  };
  for (const Case& c : cases) {
    Generator generator(42);
    IdiomChooser chooser(UserIdioms(c.users));
    chooser.SetOnlyUserIdioms(c.only_user);
    std::string seen;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const Slate slate = chooser.ChooseIdioms(generator);
      seen += CaseLetter(slate.puzzle_case);
      // User idioms always fill the leftmost columns, and no table entry
      // comes twice in one puzzle.
      std::set<std::pair<IdiomSource, int>> entries;
      bool built_in_seen = false;
      for (const SlateColumn& column : slate.columns) {
        if (column.source == IdiomSource::kBuiltIn) built_in_seen = true;
        EXPECT_FALSE(built_in_seen && column.source == IdiomSource::kUser)
            << c.name;
        // The source is part of the key because a user idiom and a built-in one may have the same
        // index.
        EXPECT_TRUE(entries.insert({column.source, column.index}).second)
            << c.name;
      }
    }
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

TEST(ChooserTest, MixedPuzzleShowsTheLastUserIdiomsLeft) {
  Generator generator(9);
  IdiomChooser chooser(UserIdioms(6));
  const Slate first = chooser.ChooseIdioms(generator);
  const Slate second = chooser.ChooseIdioms(generator);
  ASSERT_EQ(second.puzzle_case, PuzzleCase::kMixed);
  std::set<int> users;
  for (const Slate* slate : {&first, &second}) {
    for (const SlateColumn& column : slate->columns) {
      if (column.source == IdiomSource::kUser) users.insert(column.index);
    }
  }
  // Four in the first puzzle and two in the second make six only if none is repeated.
  EXPECT_EQ(users.size(), 6u);
  EXPECT_EQ(second.columns[0].source, IdiomSource::kUser);
  EXPECT_EQ(second.columns[1].source, IdiomSource::kUser);
  EXPECT_EQ(second.columns[2].source, IdiomSource::kBuiltIn);
  EXPECT_EQ(second.columns[3].source, IdiomSource::kBuiltIn);
  EXPECT_EQ(second.columns[0].entry, UserIdioms(6)[second.columns[0].index]);
}

// With one to three user idioms and the flag on, every puzzle shows all of
// them, and the built-in table starts over each time.
TEST(ChooserTest, OnlyUserWithFewIdiomsShowsAllEveryTime) {
  Generator generator(4);
  IdiomChooser chooser(UserIdioms(3));
  chooser.SetOnlyUserIdioms(true);
  for (int puzzle = 0; puzzle < 10; ++puzzle) {
    const Slate slate = chooser.ChooseIdioms(generator);
    std::set<int> users;
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(slate.columns[c].source, IdiomSource::kUser);
      users.insert(slate.columns[c].index);
    }
    EXPECT_EQ(users.size(), 3u);
    // Reads 0 even though the fourth column has just been filled from the built-in table, so the
    // new round begins before ChooseIdioms returns.
    EXPECT_EQ(chooser.builtin_used_count(), 0);
  }
}

TEST(ChooserTest, FlagNeedsUserIdioms) {
  IdiomChooser chooser;
  chooser.SetOnlyUserIdioms(true);
  EXPECT_FALSE(chooser.only_user_idioms());
}

}  // namespace
}  // namespace mozaru
