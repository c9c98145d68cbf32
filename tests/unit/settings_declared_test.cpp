// Each setting is declared once, in kSettings; everything else that holds a
// default, a range or an option name must agree with it, including the
// xscreensaver description that ships beside the module.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "model/engine.h"
#include "model/module_options.h"
#include "model/settings.h"

namespace mozaru {
namespace {

// Reads the field a row stands for through its member pointer. A flag widens to 0 or 1, so both
// kinds compare with default_value. The pointer of the other kind is left alone.
int32_t ValueOf(const SettingSpec& spec, const SettingsValues& values) {
  return spec.kind == SettingKind::kInteger ? values.*spec.integer
                                            : values.*spec.flag;
}

TEST(SettingsDeclaredTest, DefaultsEverywhereAreTheTables) {
  const SettingsValues values;
  const SaverSettings saver;
  // A count of one user idiom lets only_user_idioms pass through; with a count of 0
  // ToSaverSettings turns it off, whatever the table says.
  const SaverSettings from_values = ToSaverSettings(values, 1);
  for (const SettingSpec& spec : kSettings) {
    SCOPED_TRACE(std::string(spec.key) + " in " + std::string(spec.section));
    EXPECT_EQ(ValueOf(spec, values), spec.default_value);
    EXPECT_GE(spec.default_value, spec.min);
    EXPECT_LE(spec.default_value, spec.max);
    // Whatever the dialog can show, the file can hold.
    EXPECT_GE(FromControlValue(spec, spec.control.low), spec.min);
    EXPECT_LE(FromControlValue(spec, spec.control.high), spec.max);
    // Going to the control's scale and back must not change the default: one lying between two
    // steps of a track bar would come back as another value.
    EXPECT_EQ(FromControlValue(spec, ToControlValue(spec, spec.default_value)),
              spec.default_value);
  }
  EXPECT_EQ(saver.interval_ms, from_values.interval_ms);
  EXPECT_EQ(saver.colour_by_idiom, from_values.colour_by_idiom);
  EXPECT_EQ(saver.only_user_idioms, from_values.only_user_idioms);
  EXPECT_EQ(DialogSettings{}, ToDialogSettings(values));
  EXPECT_EQ(FromDialogSettings(DialogSettings{}), values);
}

// The module's options take what the table allows: the range's ends and
// nothing past them.
TEST(SettingsDeclaredTest, ModuleOptionsTakeTheTablesRange) {
  // Runs the parser on one option and its value as a command line would, with argv[0] as the
  // program name. The value is 64 bits wide so that numbers just outside int32_t can be written
  // out as text.
  const auto parses = [](const std::string& option, int64_t value) {
    const std::string text = std::to_string(value);
    const char* argv[] = {"module", option.c_str(), text.c_str()};
    return ParseModuleOptions(3, argv).ok();
  };
  for (const SettingSpec& spec : kSettings) {
    if (spec.kind != SettingKind::kInteger || spec.option.empty()) continue;
    const std::string option = "--" + std::string(spec.option);
    SCOPED_TRACE(option);
    EXPECT_TRUE(parses(option, spec.min));
    EXPECT_TRUE(parses(option, spec.max));
    EXPECT_TRUE(parses(option, spec.default_value));
    // Widened before the subtraction, since INT32_MIN - 1 would overflow in 32 bits.
    EXPECT_FALSE(parses(option, int64_t{spec.min} - 1));
    // A row whose maximum is INT32_MAX gets no check above it.
    if (spec.max < INT32_MAX) {
      EXPECT_FALSE(parses(option, int64_t{spec.max} + 1));
    }
  }
}

TEST(SettingsDeclaredTest, TrackBarSpansTheTablesSteps) {
  EXPECT_EQ(kTrackBarPositions, 5);
  EXPECT_EQ(PositionToInterval(0), 500);
  EXPECT_EQ(PositionToInterval(kTrackBarPositions - 1), 1500);
  for (int position = 0; position < kTrackBarPositions; ++position) {
    EXPECT_EQ(IntervalToPosition(PositionToInterval(position)), position);
  }
}

// The module's usage is walked from the rows: every option of the table is
// in it, a switch with its --no- form, and every option in it parses.
TEST(SettingsDeclaredTest, ModuleUsageNamesEveryOptionOfTheTable) {
  const std::string usage = ModuleUsage("module");
  for (const SettingSpec& spec : kSettings) {
    if (spec.option.empty()) continue;
    const std::string option = "--" + std::string(spec.option);
    SCOPED_TRACE(option);
    // The spaces on both sides make this a whole-word match; without the last one, an option would
    // also be found as the start of a longer one.
    EXPECT_NE(usage.find("  " + option + " "), std::string::npos);
    EXPECT_NE(
        usage.find(std::string(spec.section) + "/" + std::string(spec.key)),
        std::string::npos);
    if (spec.kind == SettingKind::kFlag) {
      const std::string off = "--no-" + std::string(spec.option);
      EXPECT_NE(usage.find("  " + off + " "), std::string::npos);
      for (const std::string& word : {option, off}) {
        const char* argv[] = {"module", word.c_str()};
        const Result<ModuleOptions> parsed = ParseModuleOptions(2, argv);
        ASSERT_TRUE(parsed.ok());
        // The plain switch must set its override to true and the --no- form to false.
        EXPECT_EQ((*parsed).*spec.flag_override, word == option);
      }
    }
  }
}

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The element `<tag id="id" ...>` of `xml` up to its closing '>', or "".
std::string_view Element(std::string_view xml, std::string_view tag,
                         std::string_view id) {
  // The id must be the first attribute, one space after the tag name. The quote that closes it
  // keeps an id from matching a longer one. The result points into xml, which has to outlive it.
  const std::string start =
      "<" + std::string(tag) + " id=\"" + std::string(id) + "\"";
  const size_t at = xml.find(start);
  if (at == std::string_view::npos) return {};
  return xml.substr(at, xml.find('>', at) - at);
}

// Returns the text between the quotes, so low="500" gives 500. A missing attribute gives a marker
// text that equals none of the expected values, so the comparison fails with a readable message.
// The space before the name keeps it from matching the tail of a longer name.
std::string Attribute(std::string_view element, std::string_view name) {
  const std::string start = " " + std::string(name) + "=\"";
  size_t at = element.find(start);
  if (at == std::string_view::npos) {
    // Attributes may stand at the start of a continued line.
    at = element.find("\n" + start.substr(1));
    if (at == std::string_view::npos) return "<missing>";
  }
  // The name holds no quote, so the first one found from here opens the value and the next one
  // closes it.
  at = element.find('"', at) + 1;
  return std::string(element.substr(at, element.find('"', at) - at));
}

size_t CountOf(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(SettingsDeclaredTest, XscreensaverDescriptionAgreesWithTheTable) {
  const std::string xml = ReadText(std::string(MOZARU_SOURCE_DIR) +
                                   "/delivery/mozaru-xscreensaver.xml");
  ASSERT_FALSE(xml.empty());
  // Counted so that the checks after the loop also catch an element in the description that has no
  // row in the table.
  size_t numbers = 0;
  size_t booleans = 0;
  for (const SettingSpec& spec : kSettings) {
    if (spec.option.empty()) continue;
    const std::string option(spec.option);
    SCOPED_TRACE(option);
    if (spec.kind == SettingKind::kInteger) {
      ++numbers;
      const std::string_view number = Element(xml, "number", option);
      ASSERT_FALSE(number.empty());
      EXPECT_EQ(Attribute(number, "arg"), "--" + option + " %");
      // The description offers the dialog's range, turned into stored values, and not the min and
      // max of the row, which may be wider.
      EXPECT_EQ(Attribute(number, "low"),
                std::to_string(FromControlValue(spec, spec.control.low)));
      EXPECT_EQ(Attribute(number, "high"),
                std::to_string(FromControlValue(spec, spec.control.high)));
      EXPECT_EQ(Attribute(number, "default"),
                std::to_string(spec.default_value));
    } else {
      ++booleans;
      const std::string_view flag = Element(xml, "boolean", option);
      ASSERT_FALSE(flag.empty());
      // Off by default: the option is given when the box is ticked.
      EXPECT_EQ(spec.default_value, 0);
      EXPECT_EQ(Attribute(flag, "arg-set"), "--" + option);
    }
  }
  EXPECT_EQ(CountOf(xml, "<number "), numbers);
  EXPECT_EQ(CountOf(xml, "<boolean "), booleans);
}

}  // namespace
}  // namespace mozaru
