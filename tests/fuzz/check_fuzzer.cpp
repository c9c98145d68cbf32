#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "forms/companion/args.h"
#include "forms/companion/check.h"
#include "forms/settings_file.h"
#include "model/user_idioms.h"
#include "tests/fuzz/fuzz_support.h"

namespace mozaru::fuzz {
namespace {

// Splits an input into jukugo.txt and Data.ini. 0xFF is neither UTF-8 nor
// code page 932, so giving it up in jukugo.txt costs the fuzzer little.
constexpr char kSeparator = '\xFF';

// What reaches the terminal: well-formed UTF-8 with no character a terminal
// acts on, and no line break but those the report itself puts in.
void CheckTerminalSafe(std::string_view text, bool line_breaks_allowed) {
  FUZZ_CHECK(IsWellFormedUtf8(text));
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' && line_breaks_allowed) continue;
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    const auto next = [&](size_t k) -> unsigned {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    // C1 controls.
    FUZZ_CHECK(!(byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F));
    // Line and paragraph separators, bidirectional embeddings, overrides
    // and isolates.
    FUZZ_CHECK(!(byte == 0xE2 && next(1) == 0x80 && next(2) >= 0xA8 &&
                 next(2) <= 0xAE));
    FUZZ_CHECK(!(byte == 0xE2 && next(1) == 0x81 && next(2) >= 0xA6 &&
                 next(2) <= 0xA9));
  }
}

int64_t CountLines(std::string_view text) {
  int64_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

void FuzzOne(std::string_view bytes) {
  CheckTerminalSafe(tool::Printable(bytes), /*line_breaks_allowed=*/false);

  const std::string& folder = ScratchFolder();
  const size_t split = bytes.find(kSeparator);
  const std::string_view idioms = bytes.substr(0, split);
  WriteFile(UserIdiomPath(folder), idioms);
  const bool has_settings = split != std::string_view::npos;
  if (has_settings) {
    WriteFile(SettingsPath(folder), bytes.substr(split + 1));
  } else {
    std::remove(SettingsPath(folder).c_str());
  }

  tool::Args args({"--data", folder});
  std::ostringstream out;
  const Result<int> ran = tool::RunCheck(args, out);
  FUZZ_CHECK(ran.ok());
  const int status = *ran;
  const std::string report = out.str();
  CheckTerminalSafe(report, /*line_breaks_allowed=*/true);

  // The report's shape follows from what the readers found, so user text
  // cannot have added a line of its own.
  const UserIdiomFile file = ParseUserIdioms(idioms);
  const Result<SettingsText> read = ReadSettingsText(SettingsPath(folder));
  FUZZ_CHECK(read.ok() == has_settings);
  const SettingsText settings = read ? *read : SettingsText{};
  const int64_t skipped_details = static_cast<int64_t>(file.skipped.size());
  // One line for each of the saver's settings; the launcher's come with
  // the launcher's report.
  const int64_t saver_settings = std::count_if(
      std::begin(kSettings), std::end(kSettings),
      [](const SettingSpec& spec) { return spec.section != kIdleSection; });
  const int64_t expected_lines =
      1 +                                             // data folder
      1 + static_cast<int64_t>(file.idioms.size()) +  // jukugo.txt, idioms
      skipped_details + (file.skipped_count > skipped_details) +
      (file.dropped_tail > 0) +                 // the tail
      (file.text_end != TextEnd::kEndOfFile) +  // a NUL byte
      1 +                                       // the totals
      1 + settings.holds_nul + saver_settings;  // Data.ini and its entries
  FUZZ_CHECK(CountLines(report) == expected_lines);
  FUZZ_CHECK(report.ends_with("\n"));
  FUZZ_CHECK(status == (file.skipped_count > 0 || file.dropped_text ||
                                file.text_end != TextEnd::kEndOfFile
                            ? 1
                            : 0));
}

}  // namespace
}  // namespace mozaru::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mozaru::fuzz::FuzzOne(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
