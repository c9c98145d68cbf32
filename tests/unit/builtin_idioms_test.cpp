/*
 * Checks the built-in idiom table entry by entry for character ranges, text lengths and
 * duplicates, and compares a few entries word for word. Checks on the whole table gather the
 * indices that match a predicate and compare them with an exact set, so editing or reordering
 * entries can require new index lists here. The last test sends the texts from UTF-16 to CP932 and
 * back through iconv, and the bytes must return unchanged.
 */
#include "model/builtin_idioms.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <bit>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mozaru {
namespace {

// This mark is U+3005, outside the range IsKanji accepts, so it has to be allowed separately.
constexpr char16_t kIterationMark = u'々';

bool IsKanji(char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
// Small kana are inside this range, but katakana and the long vowel mark U+30FC are not.
bool IsHiragana(char16_t c) { return c >= 0x3041 && c <= 0x3096; }

// Indices of the entries whose text satisfies the predicate, so a failure
// names every offending entry rather than only the first.
template <typename Pred>
std::set<int> IndicesWhere(Pred pred) {
  std::set<int> found;
  for (int i = 0; i < kBuiltInIdiomCount; ++i) {
    if (pred(BuiltInIdioms()[i])) found.insert(i);
  }
  return found;
}

TEST(BuiltInIdiomsTest, IdiomsAreFourDistinctKanjiOrIterationMarks) {
  std::set<std::u16string_view> distinct;
  for (int i = 0; i < kBuiltInIdiomCount; ++i) {
    const std::u16string_view idiom = BuiltInIdioms()[i].idiom;
    SCOPED_TRACE(testing::Message() << "entry " << i);
    // ASSERT leaves the test on a wrong length, so the indexing below, up to idiom[3] in mark_at,
    // stays in bounds.
    ASSERT_EQ(idiom.size(), 4u);
    // The first character can never repeat a predecessor, so it is always a
    // kanji; the range also rules out surrogates, keeping one tile per unit.
    EXPECT_TRUE(IsKanji(idiom[0]));
    for (char16_t c : idiom) EXPECT_TRUE(IsKanji(c) || c == kIterationMark);
    // The set compares characters, not addresses, so a repeated idiom leaves it smaller than the
    // table.
    distinct.insert(idiom);
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kBuiltInIdiomCount));

  // An entry can appear under several positions: 132, 虚々実々, has the mark at 1 and 3 and is
  // expected in both sets.
  const auto mark_at = [](int row) {
    return IndicesWhere(
        [row](const IdiomView& e) { return e.idiom[row] == kIterationMark; });
  };
  EXPECT_EQ(mark_at(1), (std::set<int>{132, 147}));
  EXPECT_EQ(mark_at(2), std::set<int>{});
  EXPECT_EQ(mark_at(3), (std::set<int>{17, 61, 69, 132, 141, 147}));
}

TEST(BuiltInIdiomsTest, ReadingsAreShortHiragana) {
  for (int i = 0; i < kBuiltInIdiomCount; ++i) {
    const std::u16string_view reading = BuiltInIdioms()[i].reading;
    SCOPED_TRACE(testing::Message() << "entry " << i);
    EXPECT_GE(reading.size(), 5u);
    EXPECT_LE(reading.size(), 10u);
    // The cast prints a failing character as its numeric code.
    for (char16_t c : reading) EXPECT_TRUE(IsHiragana(c)) << int{c};
  }
  // Small kana count as full units: entry 62, きょくじつしょうてん, reaches the limit of 10.
  EXPECT_EQ(
      IndicesWhere([](const IdiomView& e) { return e.reading.size() == 10; }),
      (std::set<int>{10, 62}));
}

TEST(BuiltInIdiomsTest, MeaningsFitOnOneLine) {
  for (int i = 0; i < kBuiltInIdiomCount; ++i) {
    const std::u16string_view meaning = BuiltInIdioms()[i].meaning;
    SCOPED_TRACE(testing::Message() << "entry " << i);
    EXPECT_GE(meaning.size(), 8u);
    // Lengths are UTF-16 units, not display widths. The exact set below shows that entries 51 and
    // 145 reach this limit.
    EXPECT_LE(meaning.size(), 38u);
    EXPECT_EQ(meaning.find_first_of(u"\r\n"), std::u16string_view::npos);
  }
  EXPECT_EQ(
      IndicesWhere([](const IdiomView& e) { return e.meaning.size() == 38; }),
      (std::set<int>{51, 145}));
  // A full stop anywhere counts, and an entry is listed once however many it has; entry 13 has
  // two.
  EXPECT_EQ(IndicesWhere([](const IdiomView& e) {
              return e.meaning.find(u'。') != std::u16string_view::npos;
            }),
            (std::set<int>{13, 47, 50, 52, 54, 116, 134, 144}));
}

TEST(BuiltInIdiomsTest, KnownEntriesAreVerbatim) {
  struct Case {
    int index;
    std::u16string_view idiom;
    std::u16string_view reading;
    std::u16string_view meaning;
  };
  const Case cases[] = {
      {0, u"挙措進退", u"きょそしんたい",
       u"日常のちょっとした動作、身のこなし"},
      {13, u"月下氷人", u"げっかひょうじん",
       u"男女の縁を取り持つ人。媒酌人のたとえ。"},
      {51, u"孤立無援", u"こりつむえん",
       u"志や行動を共にする仲間がいず、ひとりぼっちで周囲から何の援助も得ら"
       u"れないこと"},
      {62, u"旭日昇天", u"きょくじつしょうてん",
       u"朝日が昇るように、勢いが盛んなこと"},
      {99, u"焼肉定食", u"やきにくていしょく", u"食堂のメニューの一つ"},
      {100, u"水戸黄門", u"みとこうもん", u"江戸時代の大名の一人の別名"},
      {132, u"虚々実々", u"きょきょじつじつ",
       u"計略や秘術の限りを尽くして戦うさま"},
      {147, u"三々五々", u"さんさんごご",
       u"あちらに三人、こちらに五人というように、人などが固まって散在している"
       u"様子"},
      {149, u"試行錯誤", u"しこうさくご",
       u"ある目的を達成しようと、試みと失敗とを繰り返しながら進んでいくこと"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.index);
    const IdiomView& e = BuiltInIdioms()[c.index];
    EXPECT_EQ(e.idiom, c.idiom);
    EXPECT_EQ(e.reading, c.reading);
    EXPECT_EQ(e.meaning, c.meaning);
  }
}

// Runs one whole conversion; nullopt when iconv rejects any of the input.
std::optional<std::string> Convert(const char* to, const char* from,
                                   std::string_view input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // iconv takes a pointer to non-const input, so it works on a private copy.
  std::string in(input);
  // Double size covers the worst case used here, a one-byte CP932 character becoming two bytes of
  // UTF-16. The extra 16 keep the buffer non-empty for empty input.
  std::vector<char> out(in.size() * 2 + 16);
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  const size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // A full output buffer also returns -1 and so gives nullopt. A positive result counts
  // irreversible conversions and is let through; the round trip has to expose those.
  if (result == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
  return std::string(out.data(), out_ptr);
}

TEST(BuiltInIdiomsTest, TextsRoundTripThroughCp932) {
  // Naming the byte order matches the in-memory char16_t layout and keeps iconv from adding a byte
  // order mark, which would break the byte comparison.
  const char* utf16 =
      std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  // Empty input has nothing to reject, so a failure here points to the converter itself and not to
  // a table entry.
  ASSERT_TRUE(Convert("CP932", utf16, "").has_value())
      << "iconv lacks CP932 or UTF-16 support";
  for (int i = 0; i < kBuiltInIdiomCount; ++i) {
    const IdiomView& e = BuiltInIdioms()[i];
    for (std::u16string_view text : {e.idiom, e.reading, e.meaning}) {
      SCOPED_TRACE(testing::Message() << "entry " << i);
      // iconv counts bytes, so a four-character idiom is passed as 8 bytes.
      const std::string bytes(reinterpret_cast<const char*>(text.data()),
                              text.size() * sizeof(char16_t));
      const std::optional<std::string> sjis = Convert("CP932", utf16, bytes);
      ASSERT_TRUE(sjis.has_value());
      // Converting back catches characters CP932 only maps one way.
      EXPECT_EQ(Convert(utf16, "CP932", *sjis), bytes);
    }
  }
}

}  // namespace
}  // namespace mozaru
