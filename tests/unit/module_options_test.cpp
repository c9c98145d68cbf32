/*
 * Checks the path from the module's command line to what it acts on: words become ModuleOptions,
 * which are laid over the settings and, together with XSCREENSAVER_WINDOW, choose the window to
 * draw in. Each stage is tested by itself, mostly with rows of input and expected result. Parse
 * puts the program's name before a row's words, and With builds an option set from the defaults,
 * used as an expected value and as input to the later stages.
 */
#include "model/module_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace mozaru {
namespace {

// Options as a table row states them: only what differs from the default.
ModuleOptions With(void (*set)(ModuleOptions&)) {
  // The setter is a plain function pointer, so the lambdas passed here cannot capture anything.
  ModuleOptions options;
  set(options);
  return options;
}

// Taking the vector by value lets the program's name go in front without changing the caller's
// row. No null pointer follows the last word, so ParseModuleOptions has to stop by the count,
// which is 1 for an empty row.
Result<ModuleOptions> Parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "mozaru-xscreensaver");
  return ParseModuleOptions(static_cast<int>(arguments.size()),
                            arguments.data());
}

// An id is decimal or, after 0x or 0X, hexadecimal, and lies between 1 and 0xffffffff. 4294967295
// is the last to fit in 32 bits; 4294967296 and 0x100000000 are both one past it. The whole text
// has to be the number, so 12abc gives nullopt and not 12.
TEST(ModuleOptionsTest, WindowIds) {
  struct Case {
    const char* text;
    std::optional<uint32_t> id;
  };
  const Case cases[] = {
      {"0x1e00007", 0x1e00007},
      {"0X1E00007", 0x1e00007},
      {"31457287", 31457287},
      {"007", 7},
      {"0xffffffff", 0xffffffffu},
      {"4294967295", 4294967295u},
      {"0", std::nullopt},
      {"0x0", std::nullopt},
      {"0x100000000", std::nullopt},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"x12", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12abc", std::nullopt},
      {"0x1g", std::nullopt},
      {"0x-1", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWindowId(c.text), c.id) << '"' << c.text << '"';
  }
}

// One dash or two mean the same, and a value may be the next word or follow an equals sign. Ids
// are compared as numbers: 4194305 and 0x400001 are the same window.
TEST(ModuleOptionsTest, EveryOptionInBothSpellings) {
  struct Case {
    std::vector<const char*> arguments;
    ModuleOptions expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--interval", "750"},
       With([](ModuleOptions& o) { o.interval_ms = 750; })},
      {{"-interval", "1500"},
       With([](ModuleOptions& o) { o.interval_ms = 1500; })},
      {{"--interval=600"}, With([](ModuleOptions& o) { o.interval_ms = 600; })},
      {{"--colour-by-idiom"},
       With([](ModuleOptions& o) { o.colour_by_idiom = true; })},
      {{"-no-colour-by-idiom"},
       With([](ModuleOptions& o) { o.colour_by_idiom = false; })},
      {{"-only-user-idioms"},
       With([](ModuleOptions& o) { o.only_user_idioms = true; })},
      {{"--no-only-user-idioms"},
       With([](ModuleOptions& o) { o.only_user_idioms = false; })},
      {{"-window-id", "0x400001"},
       With([](ModuleOptions& o) { o.window_id = 0x400001; })},
      {{"--window-id", "4194305"},
       With([](ModuleOptions& o) { o.window_id = 0x400001; })},
      {{"--window-id=0x400001"},
       With([](ModuleOptions& o) { o.window_id = 0x400001; })},
      {{"-root"}, With([](ModuleOptions& o) { o.root = true; })},
      {{"--root", "--window-id", "9"}, With([](ModuleOptions& o) {
         o.window_id = 9;
         o.root = true;
       })},
      {{"--help"}, With([](ModuleOptions& o) { o.help = true; })},
      {{"-h"}, With([](ModuleOptions& o) { o.help = true; })},
      // The last of a repeated option counts.
      {{"--colour-by-idiom", "-no-colour-by-idiom"},
       With([](ModuleOptions& o) { o.colour_by_idiom = false; })},
      {{"-interval", "500", "--interval", "1000"},
       With([](ModuleOptions& o) { o.interval_ms = 1000; })},
      {{"-root", "-interval", "900", "-colour-by-idiom", "-only-user-idioms"},
       With([](ModuleOptions& o) {
         o.interval_ms = 900;
         o.colour_by_idiom = true;
         o.only_user_idioms = true;
         o.root = true;
       })},
  };
  for (const Case& c : cases) {
    const Result<ModuleOptions> result = Parse(c.arguments);
    // Stops the test before *result is read, since a refused command line yields no options.
    ASSERT_TRUE(result) << result.message();
    // The row without words has no front() to print, hence the check for an empty vector.
    EXPECT_EQ(*result, c.expected)
        << (c.arguments.empty() ? "(none)" : c.arguments.front());
  }
}

// Refused are an option without its value, a value that is no number or out of range, and a word
// that is no option. An interval of 0 is too small, and 2147483648 is one more than a signed
// 32-bit integer holds. Flags take no value, so --root=1 is refused and quoted whole.
TEST(ModuleOptionsTest, MistakesAreRefusedWithTheWordAtFault) {
  struct Case {
    std::vector<const char*> arguments;
    // Quotes in a row are part of the text searched for, so a blank at the end, as in '0x12 ',
    // must survive into the message.
    const char* named;  // what the message must quote
  };
  const Case cases[] = {
      {{"--interval"}, "--interval"},
      {{"-window-id"}, "-window-id"},
      {{"--interval", "0"}, "'0'"},
      {{"--interval", "-5"}, "'-5'"},
      {{"--interval", "2147483648"}, "'2147483648'"},
      {{"--interval", "1s"}, "'1s'"},
      {{"--interval="}, "''"},
      {{"--window-id", "0"}, "'0'"},
      {{"--window-id", "abc"}, "'abc'"},
      {{"--window-id", "0x12 "}, "'0x12 '"},
      {{"--colour"}, "'--colour'"},
      {{"--color-by-idiom"}, "'--color-by-idiom'"},
      {{"--root=1"}, "'--root=1'"},
      {{"--colour-by-idiom=yes"}, "'--colour-by-idiom=yes'"},
      {{"---root"}, "'---root'"},
      {{"root"}, "'root'"},
      {{"-"}, "'-'"},
      {{"--root", "stray"}, "'stray'"},
  };
  for (const Case& c : cases) {
    const Result<ModuleOptions> result = Parse(c.arguments);
    ASSERT_FALSE(result) << c.arguments.front();
    EXPECT_NE(result.message().find(c.named), std::string::npos)
        << c.arguments.front() << ": " << result.message();
  }
}

TEST(ModuleOptionsTest, CommandLineOverridesDataIniSettingBySetting) {
  const SettingsValues file{
      .colour_by_idiom = true, .interval_ms = 1250, .only_user_idioms = true};
  EXPECT_EQ(ApplyOverrides(file, {}), file);
  EXPECT_EQ(
      ApplyOverrides(file, With([](ModuleOptions& o) { o.interval_ms = 500; })),
      (SettingsValues{.colour_by_idiom = true,
                      .interval_ms = 500,
                      .only_user_idioms = true}));
  // An explicit false has to beat the file's true, while the empty option set above leaves that
  // true alone; an option left out must therefore stay distinct from one set to false.
  EXPECT_EQ(ApplyOverrides(file, With([](ModuleOptions& o) {
                             o.colour_by_idiom = false;
                           })),
            (SettingsValues{.colour_by_idiom = false,
                            .interval_ms = 1250,
                            .only_user_idioms = true}));
  EXPECT_EQ(ApplyOverrides(file, With([](ModuleOptions& o) {
                             o.only_user_idioms = false;
                           })),
            (SettingsValues{.colour_by_idiom = true,
                            .interval_ms = 1250,
                            .only_user_idioms = false}));
  EXPECT_EQ(ApplyOverrides(SettingsValues{}, With([](ModuleOptions& o) {
                             o.colour_by_idiom = true;
                             o.only_user_idioms = true;
                           })),
            (SettingsValues{.colour_by_idiom = true,
                            .interval_ms = kDefaultIntervalMs,
                            .only_user_idioms = true}));
}

// The window id comes first, then the variable, then root, then a window of the program's own.
// With root set and 0x2a00003 in the variable the target is still that window; root counts only
// when the variable gives none.
TEST(ModuleOptionsTest, DrawTarget) {
  using enum DrawTargetKind;
  struct Case {
    const char* name;
    ModuleOptions options;
    const char* variable;  // XSCREENSAVER_WINDOW, null when unset
    DrawTarget target;
  };
  const Case cases[] = {
      {"nothing: own window", {}, nullptr, {kOwnWindow, 0}},
      {"empty variable is unset", {}, "", {kOwnWindow, 0}},
      {"the host's variable", {}, "0x2a00003", {kWindow, 0x2a00003}},
      {"root without host",
       With([](ModuleOptions& o) { o.root = true; }),
       nullptr,
       {kRootWindow, 0}},
      {"root with host",
       With([](ModuleOptions& o) { o.root = true; }),
       "0x2a00003",
       {kWindow, 0x2a00003}},
      {"window id beats variable",
       With([](ModuleOptions& o) { o.window_id = 77; }),
       "0x2a00003",
       {kWindow, 77}},
      {"window id beats root",
       With([](ModuleOptions& o) {
         o.window_id = 77;
         o.root = true;
       }),
       nullptr,
       {kWindow, 77}},
  };
  for (const Case& c : cases) {
    const Result<DrawTarget> result = ChooseDrawTarget(c.options, c.variable);
    ASSERT_TRUE(result) << c.name << ": " << result.message();
    EXPECT_EQ(*result, c.target) << c.name;
  }

  // A variable that is set but holds no valid id is an error, with or without root; it does not
  // fall back to the root window or an own one.
  for (const char* bad : {"garbage", "0", "-1"}) {
    for (const ModuleOptions& options :
         {ModuleOptions{}, With([](ModuleOptions& o) { o.root = true; })}) {
      const Result<DrawTarget> result = ChooseDrawTarget(options, bad);
      ASSERT_FALSE(result) << bad;
      EXPECT_NE(result.message().find(std::string("'") + bad + "'"),
                std::string::npos)
          << result.message();
    }
  }
  // A given window id needs nothing from the variable, whatever it holds.
  EXPECT_TRUE(ChooseDrawTarget(With([](ModuleOptions& o) { o.window_id = 5; }),
                               "garbage")
                  .ok());
}

}  // namespace
}  // namespace mozaru
