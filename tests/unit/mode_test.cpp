/*
 * Checks how DecideMode picks the program's mode from its first argument alone, once as a bare
 * string through a table and once as an argument count and array that begins with the program's
 * name.
 */
#include "model/mode.h"

#include <gtest/gtest.h>

namespace mozaru {
namespace {

// The /c rows match as a prefix, so /config and /c:4567 configure, while /s and /p must match
// whole: /s:1 and /p1234 give kNone.
TEST(ModeTest, FirstArgumentDecides) {
  struct Case {
    const char* argument;
    Mode mode;
  };
  const Case cases[] = {
      {"/s", Mode::kSaver},
      {"/S", Mode::kSaver},
      {"/p", Mode::kPreview},
      {"/P", Mode::kPreview},
      {"", Mode::kSettingsDialog},
      {"/c", Mode::kConfigure},
      {"/C", Mode::kConfigure},
      {"/c:4567", Mode::kConfigure},
      {"/C:4567", Mode::kConfigure},
      {"/config", Mode::kConfigure},
      {"/s:1", Mode::kNone},
      {"/S1", Mode::kNone},
      {"-s", Mode::kNone},
      {"s", Mode::kNone},
      {"/a", Mode::kNone},
      {"/x", Mode::kNone},
      {"/", Mode::kNone},
      {"/p1234", Mode::kNone},
      {" /s", Mode::kNone},
      {"c", Mode::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideMode(c.argument), c.mode) << '"' << c.argument << '"';
  }
}

TEST(ModeTest, LaterArgumentsAreIgnored) {
  const char* saver[] = {"saver", "/S", "/p", "5"};
  EXPECT_EQ(DecideMode(4, saver), Mode::kSaver);
  const char* configure[] = {"saver", "/c", "4567"};
  EXPECT_EQ(DecideMode(3, configure), Mode::kConfigure);
  // The unknown first argument settles the mode; the /s behind it is not looked for.
  const char* none[] = {"saver", "/x", "/s"};
  EXPECT_EQ(DecideMode(3, none), Mode::kNone);
  const char* alone[] = {"saver"};
  EXPECT_EQ(DecideMode(1, alone), Mode::kSettingsDialog);
}

}  // namespace
}  // namespace mozaru
