/*
 * Checks two text primitives against tables of cases: trimming blanks, and cutting a text into
 * lines under two line-end policies. Line results go through a helper that renders each piece as
 * its content, a bar and its end, so one string shows both. The same helper checks that the pieces
 * still add up to the input.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mozaru {
namespace {

TEST(TextTest, TrimTakesBlanksAndOnlyAByteOrderMarkItIsToldTo) {
  struct Case {
    const char* name;
    std::string_view text;
    ByteOrderMark mark;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"spaces and tabs", " \t a b \t", ByteOrderMark::kText, "a b"},
      {"only blanks", " \t ", ByteOrderMark::kText, ""},
      {"other white space stays", "\r\va\f\n", ByteOrderMark::kText,
       "\r\va\f\n"},
      {"a mark kept as text", "\xEF\xBB\xBF a ", ByteOrderMark::kText,
       "\xEF\xBB\xBF a"},
      {"a mark taken as blank", "\xEF\xBB\xBF a ", ByteOrderMark::kBlank, "a"},
      {"only the mark at the start",
       " \xEF\xBB\xBF"
       "a",
       ByteOrderMark::kBlank,
       "\xEF\xBB\xBF"
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Trim(c.text, c.mark), c.trimmed);
  }
}

std::vector<std::string> Parts(std::string_view text, LineEnds ends) {
  std::vector<std::string> parts;
  std::string joined;
  for (const TextLine& line : SplitLines(text, ends)) {
    parts.push_back(std::string(line.content) + "|" + std::string(line.end));
    joined += std::string(line.content) + std::string(line.end);
  }
  // Content and end of the pieces, put back together, must equal the input, so a splitter that
  // loses or doubles a byte fails whatever the table expects.
  EXPECT_EQ(joined, text);
  return parts;
}

TEST(TextTest, LinesEndAsTheFileKindSays) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string_view text;
    V any;        // LineEnds::kCrLfLfOrCr
    // Here a carriage return ends a line only before a line feed or as the last byte: "a\r\r\n" is
    // the one line "a\r" ended by "\r\n".
    V line_feed;  // LineEnds::kLineFeed
  };
  const Case cases[] = {
      {"empty", "", V{}, V{}},
      {"no end", "a", V{"a|"}, V{"a|"}},
      {"each kind of end", "a\r\nb\nc\rd", V{"a|\r\n", "b|\n", "c|\r", "d|"},
       V{"a|\r\n", "b|\n", "c\rd|"}},
      {"empty lines", "\n\r\n\n", V{"|\n", "|\r\n", "|\n"},
       V{"|\n", "|\r\n", "|\n"}},
      {"a carriage return closing the text", "a\r", V{"a|\r"}, V{"a|\r"}},
      {"two carriage returns", "a\r\r\n", V{"a|\r", "|\r\n"}, V{"a\r|\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parts(c.text, LineEnds::kCrLfLfOrCr), c.any);
    EXPECT_EQ(Parts(c.text, LineEnds::kLineFeed), c.line_feed);
  }
}

}  // namespace
}  // namespace mozaru
