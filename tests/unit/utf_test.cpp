#include "base/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mozaru {
namespace {

// 𠮷 is U+20BB7, the pair D842 DFB7.
constexpr char16_t kHigh = 0xD842;
constexpr char16_t kLow = 0xDFB7;

TEST(UtfTest, SurrogatePairsAreOneCharacter) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> characters;
  };
  const std::u16string lone_high(1, kHigh);
  const std::u16string lone_low(1, kLow);
  const Case cases[] = {
      {"empty", u"", {}},
      {"BMP only", u"日良", {u"日", u"良"}},
      {"pair first", u"𠮷日良辰", {u"𠮷", u"日", u"良", u"辰"}},
      {"pairs only", u"𠮷𠮷", {u"𠮷", u"𠮷"}},
      {"pair last", u"野𠮷", {u"野", u"𠮷"}},
      // An unpaired surrogate is a character of its own and never joins
      // what stands beside it.
      {"high then BMP", lone_high + u"日", {lone_high, u"日"}},
      {"high at the end", u"日" + lone_high, {u"日", lone_high}},
      {"low first", lone_low + u"日", {lone_low, u"日"}},
      {"low then high", lone_low + lone_high, {lone_low, lone_high}},
      {"two highs then a low", lone_high + u"𠮷", {lone_high, u"𠮷"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharacterCount(c.text), c.characters.size());
    size_t offset = 0;
    for (size_t n = 0; n < c.characters.size(); ++n) {
      EXPECT_EQ(CharacterOffset(c.text, n), offset) << n;
      EXPECT_EQ(CharacterUnits(c.text, offset), c.characters[n].size()) << n;
      EXPECT_EQ(CharacterAt(c.text, n), c.characters[n]) << n;
      offset += c.characters[n].size();
    }
    // Past the last character: the end of the text, and nothing there.
    EXPECT_EQ(CharacterOffset(c.text, c.characters.size()), c.text.size());
    EXPECT_EQ(CharacterOffset(c.text, c.characters.size() + 5), c.text.size());
    EXPECT_EQ(CharacterAt(c.text, c.characters.size()), u"");
    EXPECT_EQ(CharacterUnits(c.text, c.text.size()), 0u);
  }
}

TEST(UtfTest, Utf16ToUtf8) {
  EXPECT_EQ(Utf16ToUtf8(u"𠮷日"), "\xF0\xA0\xAE\xB7\xE6\x97\xA5");
  EXPECT_EQ(Utf16ToUtf8(u"a"), "a");
  // Unpaired surrogates become U+FFFD, each on its own.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{kLow, kHigh, u'a'}),
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "a");
}

}  // namespace
}  // namespace mozaru
