#include "model/user_idioms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp932_table.h"

namespace mozaru {
namespace {

// The parser with the code page as the saver gives it.
UserIdiomFile Parse(std::string_view bytes) {
  return ParseUserIdioms(bytes, platform::Cp932FromIconv);
}

// The words of the fixtures, each as the bytes an editor would save in one
// encoding and as the UTF-16 the saver must end up with. In a fixture
// pattern an upper-case letter stands for a word; everything else is taken
// byte for byte.
struct Word {
  char key;
  const char* utf8;
  const char* cp932;
  std::u16string_view text;
};

constexpr Word kWords[] = {
    {'I', "疑心暗鬼", "\x8B\x5E\x90\x53\x88\xC3\x8B\x53", u"疑心暗鬼"},
    {'M', "意味", "\x88\xD3\x96\xA1", u"意味"},
    {'R', "ぎしんあんき", "\x82\xAC\x82\xB5\x82\xF1\x82\xA0\x82\xF1\x82\xAB",
     u"ぎしんあんき"},
    {'J', "一石二鳥", "\x88\xEA\x90\xCE\x93\xF1\x92\xB9", u"一石二鳥"},
    {'S', "いっせきにちょう",
     "\x82\xA2\x82\xC1\x82\xB9\x82\xAB\x82\xC9\x82\xBF\x82\xE5\x82\xA4",
     u"いっせきにちょう"},
    // Four characters, so it passes for an idiom once a line goes missing.
    {'P', "二羽の鳥", "\x93\xF1\x89\x48\x82\xCC\x92\xB9", u"二羽の鳥"},
    {'N', "一つのことで二つの得",
     "\x88\xEA\x82\xC2\x82\xCC\x82\xB1\x82\xC6\x82\xC5\x93\xF1\x82\xC2\x82"
     "\xCC\x93\xBE",
     u"一つのことで二つの得"},
    {'W', "　", "\x81\x40", u"　"},  // full-width space
};

enum class Enc { kUtf8, kCp932 };

std::string Bytes(std::string_view pattern, Enc enc) {
  std::string out;
  for (const char c : pattern) {
    bool replaced = false;
    for (const Word& word : kWords) {
      if (word.key == c) {
        out += enc == Enc::kUtf8 ? word.utf8 : word.cp932;
        replaced = true;
      }
    }
    if (!replaced) out += c;
  }
  return out;
}

std::u16string Text(std::string_view pattern) {
  std::u16string out;
  for (const char c : pattern) {
    bool replaced = false;
    for (const Word& word : kWords) {
      if (word.key == c) {
        out += word.text;
        replaced = true;
      }
    }
    if (!replaced) out += static_cast<char16_t>(c);
  }
  return out;
}

struct Expected {
  const char* idiom;
  const char* meaning;
  const char* reading;
};

struct Case {
  const char* name;
  std::string_view pattern;
  std::vector<Expected> idioms;
  int64_t lines;
  int64_t dropped;
  std::vector<int64_t> skipped;  // idiom line numbers
};

const Case kCases[] = {
    {"empty", "", {}, 0, 0, {}},
    {"one line", "I", {}, 1, 1, {}},
    {"one line end only", "\n", {}, 1, 1, {}},
    {"two lines", "I\nM", {}, 2, 2, {}},
    {"three lines", "I\nM\nR", {{"I", "M", "R"}}, 3, 0, {}},
    {"final line end adds no line", "I\nM\nR\r\n", {{"I", "M", "R"}}, 3, 0, {}},
    {"two line ends at the end", "I\nM\nR\n\n", {{"I", "M", "R"}}, 4, 1, {}},
    {"five lines", "I\nM\nR\nJ\nP", {{"I", "M", "R"}}, 5, 2, {}},
    {"spaces are not trimmed",
     " I\nM\nR\nI \nM\nR\nWI\nM\nR\n\tI\nM\nR\nJ\nP\nS\n",
     {{"J", "P", "S"}},
     15,
     0,
     {1, 4, 7, 10}},
    {"four ASCII letters, empty meaning and reading",
     "abcd\n\n\n",
     {{"abcd", "", ""}},
     3,
     0,
     {}},
    {"empty idiom line", "\r\n\r\n\r\n", {}, 3, 0, {1}},
    // The reading of the first idiom is missing: the next idiom becomes its
    // reading, a four-character meaning passes for an idiom, a longer one
    // loses its group, and the last two lines are left over.
    {"missing reading shifts later groups",
     "I\nM\nJ\nP\nS\nJ\nN\nS\nI\nM\nR\n",
     {{"I", "M", "J"}, {"P", "S", "J"}},
     11,
     2,
     {7}},
    {"same idiom twice",
     "I\nM\nR\nI\nM\nR\n",
     {{"I", "M", "R"}, {"I", "M", "R"}},
     6,
     0,
     {}},
    {"CR LF, LF and CR mixed",
     "I\r\nM\rR\nJ\r\nP\rS\r",
     {{"I", "M", "R"}, {"J", "P", "S"}},
     6,
     0,
     {}},
    {"LF then CR is two line ends", "I\n\rM\nR", {{"I", "", "M"}}, 4, 1, {}},
    {"NUL ends the text",
     std::string_view("I\nM\nR\0J\nP\nS\n", 13),
     {{"I", "M", "R"}},
     3,
     0,
     {}},
    {"NUL mid-line",
     std::string_view("I\nM\nR\nJ\0\nP\nS\n", 14),
     {{"I", "M", "R"}},
     4,
     1,
     {}},
};

TEST(UserIdiomsTest, GroupsOfThreeLinesInBothEncodings) {
  for (const Enc enc : {Enc::kUtf8, Enc::kCp932}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) +
                   (enc == Enc::kUtf8 ? " (UTF-8)" : " (CP932)"));
      const UserIdiomFile file = Parse(Bytes(c.pattern, enc));
      std::vector<IdiomEntry> expected;
      for (const Expected& e : c.idioms) {
        expected.push_back({Text(e.idiom), Text(e.meaning), Text(e.reading)});
      }
      EXPECT_EQ(file.idioms, expected);
      EXPECT_EQ(file.line_count, c.lines);
      EXPECT_EQ(file.dropped_tail, c.dropped);
      std::vector<int64_t> skipped_lines;
      for (const SkippedGroup& group : file.skipped) {
        skipped_lines.push_back(group.line);
      }
      EXPECT_EQ(skipped_lines, c.skipped);
      EXPECT_EQ(file.skipped_count, static_cast<int64_t>(c.skipped.size()));
      const bool has_words =
          c.pattern.find_first_of("IMRJSPNW") != std::string_view::npos;
      EXPECT_EQ(file.encoding, enc == Enc::kCp932 && has_words
                                   ? TextEncoding::kCp932
                                   : TextEncoding::kUtf8);
    }
  }
}

TEST(UserIdiomsTest, SkippedGroupsAndAcceptedIdiomsKnowTheirLines) {
  const UserIdiomFile file =
      Parse(Bytes("WI\nM\nR\nJ\nP\nS\nI\nM\n", Enc::kUtf8));
  ASSERT_EQ(file.skipped.size(), 1u);
  EXPECT_EQ(file.skipped[0].line, 1);
  EXPECT_EQ(file.skipped[0].length, 5);
  EXPECT_EQ(file.skipped[0].idiom, u"　疑心暗鬼");
  EXPECT_EQ(file.idiom_lines, std::vector<int64_t>{4});
  EXPECT_EQ(file.dropped_tail, 2);
  EXPECT_TRUE(file.dropped_text);
  EXPECT_FALSE(Parse("abcd\nm\nr\n\n").dropped_text);
}

TEST(UserIdiomsTest, ByteOrderMarkIsDropped) {
  const UserIdiomFile file =
      Parse("\xEF\xBB\xBF" + Bytes("I\nM\nR\n", Enc::kUtf8));
  EXPECT_EQ(file.encoding, TextEncoding::kUtf8WithBom);
  ASSERT_EQ(file.idioms.size(), 1u);
  EXPECT_EQ(file.idioms[0].idiom, u"疑心暗鬼");

  EXPECT_EQ(Parse("\xEF\xBB\xBF").line_count, 0);
  // Only the first one is a byte order mark; a second is text.
  const UserIdiomFile twice = Parse(
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "abc\n\n\n");
  ASSERT_EQ(twice.idioms.size(), 1u);
  EXPECT_EQ(twice.idioms[0].idiom, u"\uFEFFabc");
}

// A UTF-8 file's idiom line is four characters, however many UTF-16 code
// units they take: 𠮷 is one character and a surrogate pair.
TEST(UserIdiomsTest, LengthCountsCharactersOutsideTheBmpOnce) {
  struct LengthCase {
    const char* name;
    std::string line;
    std::u16string idiom;
    bool accepted;
    int64_t length;
  };
  const LengthCase cases[] = {
      {"one pair among four", "𠮷日良辰", u"𠮷日良辰", true, 4},
      {"four pairs", "𠮷𠮷𠮷𠮷", u"𠮷𠮷𠮷𠮷", true, 4},
      {"after a byte order mark", "\xEF\xBB\xBF𠮷日良辰", u"𠮷日良辰", true, 4},
      {"three characters in four units", "𠮷野家", u"𠮷野家", false, 3},
      {"five characters in six units", "𠮷野家屋根", u"𠮷野家屋根", false, 5},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UserIdiomFile file = Parse(c.line + "\nm\nr\n");
    if (c.accepted) {
      EXPECT_EQ(file.idioms, (std::vector<IdiomEntry>{{c.idiom, u"m", u"r"}}));
      EXPECT_TRUE(file.skipped.empty());
    } else {
      EXPECT_TRUE(file.idioms.empty());
      ASSERT_EQ(file.skipped.size(), 1u);
      EXPECT_EQ(file.skipped[0].idiom, c.idiom);
      EXPECT_EQ(file.skipped[0].length, c.length);
    }
  }
}

bool HasSurrogate(std::u16string_view text) {
  for (const char16_t u : text) {
    if (u >= 0xD800 && u <= 0xDFFF) return true;
  }
  return false;
}

// Anything that is not well-formed UTF-8 is read as CP932, so an encoded
// surrogate or an overlong form can never reach the model as a lone
// surrogate.
TEST(UserIdiomsTest, MalformedUtf8IsReadAsCp932) {
  const char* const kMalformed[] = {
      "\xED\xA0\x80",      // U+D800
      "\xED\xBF\xBF",      // U+DFFF
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong '/'
      "\xF0\x80\x80\xAF",  // overlong '/'
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF8\x88\x80\x80\x80",
      "\xE7\x96",  // cut short at the end
      "\xE7\x96\n",
      "\x80",
  };
  for (const char* bad : kMalformed) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    const UserIdiomFile file =
        Parse(std::string("abc") + bad + "\nmeaning\nreading\n");
    EXPECT_EQ(file.encoding, TextEncoding::kCp932);
    for (const SkippedGroup& group : file.skipped) {
      EXPECT_FALSE(HasSurrogate(group.idiom));
    }
    for (const IdiomView entry : file.idioms) {
      EXPECT_FALSE(HasSurrogate(entry.idiom));
    }
  }
  // A byte order mark does not make broken UTF-8 into UTF-8.
  EXPECT_EQ(Parse("\xEF\xBB\xBF\x80").encoding, TextEncoding::kCp932);
}

TEST(UserIdiomsTest, BytesCp932DoesNotMapBecomeReplacementCharacters) {
  const UserIdiomFile file = Parse(
      // unmapped single bytes around a valid pair, ending in a lead byte
      "\x80\x8B\x5E\xFD\x81\n"
      // a lead byte whose next byte cannot follow it
      "\x81\x20"
      "a\n"
      "\xA0\xFE\xFF\n"
      // cut off after a lead byte at the very end of the file
      "\x8B\x5E\x90\x53\x88\xC3\x8B\nm\nr\x88");
  EXPECT_EQ(file.encoding, TextEncoding::kCp932);
  const std::vector<IdiomEntry> expected = {
      {u"\uFFFD疑\uFFFD\uFFFD", u"\uFFFD a", u"\uFFFD\uFFFD\uFFFD"},
      {u"疑心暗\uFFFD", u"m", u"r\uFFFD"},
  };
  EXPECT_EQ(file.idioms, expected);
}

// Whatever the bytes, the reader neither crashes nor loses count: every line
// is in a group or in the dropped tail, and only four-unit idioms pass.
TEST(UserIdiomsTest, ArbitraryBytesKeepTheInvariants) {
  std::mt19937 random(12345);
  const char kAlphabet[] =
      "\x81\x82\x8B\x5E\xE0\xEF\xFC\xFD\x80\xA0\xC3\xE3"
      "\xF0\x9F\xBF\n\r ab\xED";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 64, ' ');
    for (char& c : bytes) {
      c = random() % 4 == 0 ? static_cast<char>(random())
                            : kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    const UserIdiomFile file = Parse(bytes);
    const int64_t groups =
        static_cast<int64_t>(file.idioms.size()) + file.skipped_count;
    EXPECT_EQ(file.line_count, groups * 3 + file.dropped_tail);
    EXPECT_LT(file.dropped_tail, 3);
    for (const IdiomView entry : file.idioms) {
      EXPECT_EQ(entry.idiom.size(), 4u);
      EXPECT_FALSE(HasSurrogate(entry.idiom) &&
                   file.encoding == TextEncoding::kCp932);
    }
  }
}

// The code page's table is asked for by a file read as code page 932 alone,
// so that a UTF-8 file costs neither its filling nor its memory.
TEST(UserIdiomsTest, OnlyACp932FileAsksForTheTable) {
  int asked = 0;
  const Cp932Source counted = [&]() -> const Cp932Table& {
    ++asked;
    return platform::Cp932FromIconv();
  };
  const UserIdiomFile utf8 =
      ParseUserIdioms(Bytes("I\nM\nR\n", Enc::kUtf8), counted);
  EXPECT_EQ(utf8.encoding, TextEncoding::kUtf8);
  EXPECT_EQ(asked, 0);
  const UserIdiomFile cp932 =
      ParseUserIdioms(Bytes("I\nM\nR\nJ\nM\nS\n", Enc::kCp932), counted);
  EXPECT_EQ(cp932.idioms.size(), 2u);
  EXPECT_EQ(asked, 1);
}

TEST(UserIdiomsTest, OnlyTheFirstSkippedGroupsAreDescribed) {
  std::string bytes;
  for (int i = 0; i < kSkippedGroupDetails + 5; ++i) bytes += "x\n\n\n";
  const UserIdiomFile file = Parse(bytes);
  EXPECT_EQ(file.skipped_count, kSkippedGroupDetails + 5);
  EXPECT_EQ(file.skipped.size(), static_cast<size_t>(kSkippedGroupDetails));
  EXPECT_EQ(file.skipped.back().line, 3 * (kSkippedGroupDetails - 1) + 1);
}

}  // namespace
}  // namespace mozaru
