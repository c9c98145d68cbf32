#include "model/idiom_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/idiom_entries.h"

namespace mozaru {
namespace {

// Entries of every shape, empty lines and a pair outside the BMP among
// them, come back as they went in, through growth past the room reserved,
// copies and assignment.
TEST(IdiomListTest, EntriesComeBackWholeThroughGrowthAndCopies) {
  std::vector<IdiomEntry> entries = {
      {u"疑心暗鬼", u"疑えば何でも怪しく見える", u"ぎしんあんき"},
      {u"𠮷日良辰", u"", u"きちじつりょうしん"},
      {u"一石二鳥", u"一つで二つの得", u""},
      {u"", u"", u""},
  };
  for (int i = 0; i < 200; ++i) {
    entries.push_back({u"四字熟語", std::u16string(i, u'あ'), u"よじじゅくご"});
  }
  IdiomList list;
  list.Reserve(2, 8);
  for (const IdiomEntry& entry : entries) {
    list.Append(entry.idiom, entry.meaning, entry.reading);
  }
  EXPECT_EQ(test::Entries(list), entries);
  EXPECT_TRUE(list == entries);

  const IdiomList copy = list;
  IdiomList assigned{{u"a", u"b", u"c"}};
  assigned = copy;
  list.Append(u"追加熟語", u"m", u"r");
  EXPECT_EQ(test::Entries(copy), entries);
  EXPECT_EQ(test::Entries(assigned), entries);
  EXPECT_EQ(list.size(), entries.size() + 1);
  EXPECT_EQ(list[entries.size()].idiom, u"追加熟語");
  EXPECT_EQ(list[1].meaning, u"");
  EXPECT_EQ(list[1].reading, u"きちじつりょうしん");
}

// What a reader decodes in place and does not commit is not an entry, and
// the next entry is written over it.
TEST(IdiomListTest, UncommittedTextIsOverwritten) {
  IdiomList list;
  list.MakeRoom(5);
  std::u16string_view skipped = u"五文字の列";
  std::copy(skipped.begin(), skipped.end(), list.Unwritten());
  list.MakeRoom(6);
  std::u16string_view entry = u"一石二鳥mr";
  std::copy(entry.begin(), entry.end(), list.Unwritten());
  list.Commit(4, 1, 1);
  EXPECT_EQ(test::Entries(list),
            (std::vector<IdiomEntry>{{u"一石二鳥", u"m", u"r"}}));
}

}  // namespace
}  // namespace mozaru
