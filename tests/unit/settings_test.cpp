#include "model/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "model/ini_text.h"

namespace mozaru {
namespace {

TEST(SettingsTest, ParseIniInteger) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } kCases[] = {
      {"750", 750},
      {" 750\t", 750},
      {"+750", 750},
      {"-5", -5},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999", std::nullopt},
      {"１２", std::nullopt},  // full-width digits
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseIniInteger(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(SettingsTest, PositionMapping) {
  const struct {
    int32_t interval;
    int position;
  } kCases[] = {
      {500, 0},  {749, 0},   {750, 1},  {999, 1},       {1000, 2},
      {1249, 2}, {1250, 3},  {1499, 3}, {1500, 4},      {5000, 4},
      {0, 0},    {-1000, 0}, {600, 0},  {INT32_MIN, 0}, {INT32_MAX, 4},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IntervalToPosition(c.interval), c.position) << c.interval;
  }
  for (int position = 0; position <= 4; ++position) {
    EXPECT_EQ(PositionToInterval(position), 500 + 250 * position);
    EXPECT_EQ(IntervalToPosition(PositionToInterval(position)), position);
  }
}

// The reader sees the lines the editor sees: sections and keys in any
// case, the last of a repeated key, values without the blanks around them,
// and nothing after a NUL byte.
TEST(SettingsTest, GetIniValue) {
  const struct {
    const char* name;
    std::string_view text;
    std::optional<std::string_view> value;  // of Timer/Interval
  } kCases[] = {
      {"plain", "[Timer]\nInterval=750\n", "750"},
      {"any case", "[tImEr]\r\ninterval=750", "750"},
      {"blanks", " [ Timer ] \n\t Interval \t= 7 5 \t\n", "7 5"},
      {"empty value", "[Timer]\nInterval=\n", ""},
      {"last one counts", "[Timer]\nInterval=1\n[x]\n[TIMER]\nInterval=2", "2"},
      {"other section", "[Other]\nInterval=750\n", std::nullopt},
      {"before any section", "Interval=750\n[Timer]\n", std::nullopt},
      {"comment", "[Timer]\n;Interval=750\n#Interval=1\n", std::nullopt},
      {"byte order mark", "\xEF\xBB\xBF[Timer]\nInterval=750", "750"},
      {"CR only", "[Timer]\rInterval=750\r", "750"},
      {"second '='", "[Timer]\nInterval==750\n", "=750"},
      {"NUL ends the text",
       std::string_view("[Timer]\nInterval=1\n\0Interval=2\n", 31), "1"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetIniValue(c.text, "Timer", "Interval"), c.value) << c.name;
  }
}

// Whatever an edit leaves, the reader finds the value written, and the
// settings read from the rest of the text stay as they were.
TEST(SettingsTest, EditReadsBack) {
  const std::string_view kTexts[] = {
      "",
      "[Timer]\nInterval=500\nInterval=750\n[ColorSelect]\n",
      "[ColorSelect]\r\nAtai = 1 ; on\r\n[tuikaonly]\r\nAtai=0",
      "junk\n[Timer\n[Timer]]\nInterval\n=\n[TuikaOnly]\nAtai=1\n",
  };
  for (const std::string_view text : kTexts) {
    const SettingsText before = ParseSettingsText(text);
    for (const SettingSpec& spec : kSettings) {
      SCOPED_TRACE(std::string(text) + " / " + std::string(spec.section));
      const Result<std::string> edited =
          EditSettingsText(text, spec.section, spec.key, "42");
      ASSERT_TRUE(edited.ok());
      const SettingsText after = ParseSettingsText(*edited);
      for (const SettingSpec& other : kSettings) {
        EXPECT_EQ(after.*other.text,
                  &other == &spec ? "42" : before.*other.text);
      }
    }
  }
  EXPECT_FALSE(EditSettingsText(std::string_view("[Timer]\n\0", 9), "Timer",
                                "Interval", "1")
                   .ok());
  EXPECT_FALSE(EditSettingsText("", "Timer", "Interval", "1\n[x]").ok());
}

// The table is what the dialog and the module's options come from.
TEST(SettingsTest, DialogAndOverridesFollowTheTable) {
  const SettingsValues values{1250, true, false};
  EXPECT_EQ(ToDialogSettings(values), (DialogSettings{3, true, false}));
  EXPECT_EQ(FromDialogSettings({3, true, false}), values);
  EXPECT_EQ(FromDialogSettings({}), (SettingsValues{1000, false, false}));
  SettingsOverrides overrides;
  overrides.only_user_idioms = true;
  EXPECT_EQ(ApplyOverrides(values, overrides),
            (SettingsValues{1250, true, true}));
  EXPECT_EQ(ApplyOverrides(values, {}), values);
}

}  // namespace
}  // namespace mozaru
