/*
 * Checks that the values go into the "%s" places of a text from left to right, that a surplus
 * value is dropped and that a surplus place stays as it is.
 */
#include "platform/i18n.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mozaru::platform {
namespace {

TEST(WithValuesTest, FillsThePlacesInOrderAndNothingElse) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> values;
    const char* filled;
  };
  const Case cases[] = {
      {"in order", "%s分%s秒", {"5", "20"}, "5分20秒"},
      {"at both ends", "%s and %s", {"a", "b"}, "a and b"},
      {"no places", "plain", {"a"}, "plain"},
      {"a place beyond the values stays", "%s, %s", {"a"}, "a, %s"},
      // A path may hold "%s" itself.
      {"a value is not filled in",
       "%s then %s",
       {"/tmp/%s", "b"},
       "/tmp/%s then b"},
      {"a lone percent", "100% of %s", {"a"}, "100% of a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithValues(c.text, c.values), c.filled) << c.name;
  }
  // The form for a single value keeps the same rule: the "%s" that came in with the path is left
  // standing.
  EXPECT_EQ(WithValue("Cannot write to %s", "/a/%s"), "Cannot write to /a/%s");
}

}  // namespace
}  // namespace mozaru::platform
