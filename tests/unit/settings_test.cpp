#include "model/settings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

DialogSettings Shown(std::initializer_list<std::pair<SettingId, int32_t>> set) {
  DialogSettings shown;
  for (const auto& [id, value] : set) shown[id] = value;
  return shown;
}

// The table is what the dialog and the module's options come from.
TEST(SettingsTest, DialogAndOverridesFollowTheTable) {
  const SettingsValues values{
      .colour_by_idiom = true, .interval_ms = 1250, .only_user_idioms = false};
  const DialogSettings shown = Shown({{SettingId::colour_by_idiom, 1},
                                      {SettingId::interval_ms, 3},
                                      {SettingId::only_user_idioms, 0}});
  EXPECT_EQ(ToDialogSettings(values), shown);
  EXPECT_EQ(FromDialogSettings(shown), values);
  EXPECT_EQ(FromDialogSettings({}), SettingsValues{});
  SettingsOverrides overrides;
  overrides.only_user_idioms = true;
  overrides.screens_fit = true;
  SettingsValues both = values;
  both.only_user_idioms = true;
  both.screens_fit = true;
  EXPECT_EQ(ApplyOverrides(values, overrides), both);
  EXPECT_EQ(ApplyOverrides(values, {}), values);
}

TEST(SettingsTest, LauncherAndScreensRows) {
  const SettingsValues defaults;
  EXPECT_EQ(defaults.idle_wait_s, 300);
  EXPECT_TRUE(defaults.idle_start);
  EXPECT_FALSE(defaults.screens_all);
  EXPECT_FALSE(defaults.screens_fit);

  // The wait read is held within 10 s and a day; what is not a number is
  // the default.
  const struct {
    const char* file;
    int32_t wait_s;
    bool start;
  } kCases[] = {
      {"", 300, true},
      {"[Idle]\nWait=600\nStart=0\n", 600, false},
      {"[idle]\nwait=5\nstart=2\n", 10, true},
      {"[Idle]\nWait=-1\n", 10, true},
      {"[Idle]\nWait=100000\n", 86400, true},
      // As with every switch, a word is no number and gives the default.
      {"[Idle]\nWait=10 min\nStart=no\n", 300, true},
      {"[Idle]\nWait= 86400 \nStart=0\n", 86400, false},
      {"[Timer]\nWait=600\n[Idle]\nStart=1\n", 300, true},
  };
  for (const auto& c : kCases) {
    const SettingsValues read = ToSettingsValues(ParseSettingsText(c.file));
    EXPECT_EQ(read.idle_wait_s, c.wait_s) << c.file;
    EXPECT_EQ(read.idle_start, c.start) << c.file;
  }
  const SettingsValues screens = ToSettingsValues(
      ParseSettingsText("[Screens]\nAll=1\nFit=1\n[Idle]\nAll=0\n"));
  EXPECT_TRUE(screens.screens_all);
  EXPECT_TRUE(screens.screens_fit);
}

// The dialog shows the wait in whole minutes, 1 to 120. A wait whose
// minutes the user leaves alone keeps its seconds; a changed one is
// written in minutes.
TEST(SettingsTest, WaitInMinutes) {
  const struct {
    int32_t wait_s;
    int32_t minutes;
  } kShown[] = {{300, 5}, {10, 1},     {59, 1},     {119, 1},
                {120, 2}, {7200, 120}, {86400, 120}};
  for (const auto& c : kShown) {
    SettingsValues values;
    values.idle_wait_s = c.wait_s;
    EXPECT_EQ(ToDialogSettings(values)[SettingId::idle_wait_s], c.minutes)
        << c.wait_s;
  }
  SettingsValues read;
  read.idle_wait_s = 45;
  DialogSettings shown = ToDialogSettings(read);
  EXPECT_EQ(FromDialogSettings(shown, read), read);
  shown[SettingId::idle_wait_s] = 7;
  shown[SettingId::idle_start] = 0;
  const SettingsValues written = FromDialogSettings(shown, read);
  EXPECT_EQ(written.idle_wait_s, 420);
  EXPECT_FALSE(written.idle_start);
  // Out of the spin button's range, a number is held at its ends.
  shown[SettingId::idle_wait_s] = 500;
  EXPECT_EQ(FromDialogSettings(shown, read).idle_wait_s, 7200);
}

// A failing comparison names each setting by where it is in the file.
TEST(SettingsTest, ValuesPrintByName) {
  SettingsValues values;
  values.screens_all = true;
  const std::string printed = testing::PrintToString(values);
  EXPECT_NE(printed.find("Idle/Wait=300"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Screens/All=1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Timer/Interval=1000"), std::string::npos) << printed;
}

}  // namespace
}  // namespace mozaru
