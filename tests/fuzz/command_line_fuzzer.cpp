/*
 * Splits one fuzz input into command line words and runs them through the parsers of the saver's
 * mode, the preview handle, the window id and the module's options. Each parser's answer is
 * compared with the same contract restated here or with properties that must hold, and a mismatch
 * aborts the run. Words are first checked one by one, then together as an argument list. Nothing
 * is kept between runs, so an input that fails does so by itself.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/mode.h"
#include "model/module_options.h"
#include "model/preview_handle.h"
#include "tests/fuzz/fuzz_support.h"

namespace mozaru::fuzz {
namespace {

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) {
  return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The character must already have passed IsDecimal or IsHex, since nothing is refused here.
// Setting bit 0x20 folds capitals to small letters: 'B' (0x42) becomes 'b' (0x62), which gives 11.
int DigitValue(char c) {
  if (IsDecimal(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The value of a run of digits, or nothing when it is empty, holds anything
// else or does not fit 33 bits (both contracts below are 32-bit).
std::optional<int64_t> Digits(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (base == 16 ? !IsHex(c) : !IsDecimal(c)) return std::nullopt;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Leading zeros are gone, so this counts significant digits: 000000000007 is still 7. Ten digits
  // stay below 2^40 even in base 16, so the sum below cannot overflow, and 4294967295 needs all
  // ten.
  if (text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) value = value * base + DigitValue(c);
  if (value > (int64_t{1} << 33)) return std::nullopt;
  return value;
}

// "A whole decimal number that fits 32 bits, with an optional sign."
std::optional<int32_t> ExpectedHandle(std::string_view text) {
  bool negative = false;
  // One sign at most is taken off. "+-5" leaves "-5" and "-" leaves nothing, and Digits refuses
  // both.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::optional<int64_t> value = Digits(text, 10);
  if (!value) return std::nullopt;
  // Negated in 64 bits before the range test, so "-2147483648" is accepted while "2147483648" is
  // not.
  if (negative) *value = -*value;
  if (*value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*value);
}

// "0x" or "0X" and hex digits, or decimal digits, within 32 bits and not 0.
std::optional<uint32_t> ExpectedWindowId(std::string_view text) {
  std::optional<int64_t> value;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    // "0x1F" gives 1 * 16 + 15 = 31. A bare "0x" leaves an empty run, which is refused, and "1F"
    // without the prefix fails as decimal.
    value = Digits(text.substr(2), 16);
  } else {
    value = Digits(text, 10);
  }
  if (!value || *value == 0 || *value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// The cases together allow just one mode for each argument: "/S" must be the saver, "/c:12"
// configure, an empty word the settings dialog, and "/s1" none.
void CheckMode(std::string_view argument) {
  const Mode mode = DecideMode(argument);
  const bool slash = argument.size() >= 2 && argument[0] == '/';
  const char letter = slash ? static_cast<char>(argument[1] | 0x20) : '\0';
  switch (mode) {
    case Mode::kSaver:
      FUZZ_CHECK(argument.size() == 2 && letter == 's');
      break;
    case Mode::kPreview:
      FUZZ_CHECK(argument.size() == 2 && letter == 'p');
      break;
    case Mode::kSettingsDialog:
      FUZZ_CHECK(argument.empty());
      break;
    case Mode::kConfigure:
      FUZZ_CHECK(slash && (argument[1] == 'c' || argument[1] == 'C'));
      break;
    case Mode::kNone:
      FUZZ_CHECK(!argument.empty());
      FUZZ_CHECK(!(slash && (argument[1] == 'c' || argument[1] == 'C')));
      FUZZ_CHECK(!(argument.size() == 2 && (letter == 's' || letter == 'p')));
      break;
  }
}

void CheckPreviewHandle(std::string_view text) {
  const std::optional<int32_t> handle = ParsePreviewHandle(text);
  // Two empty optionals compare equal, so the parser must also refuse exactly what the contract
  // refuses.
  FUZZ_CHECK(handle == ExpectedHandle(text));
  // A handle printed back reads as the same handle.
  if (handle) FUZZ_CHECK(ParsePreviewHandle(std::to_string(*handle)) == handle);
}

void CheckWindowId(std::string_view text) {
  const std::optional<uint32_t> id = ParseWindowId(text);
  FUZZ_CHECK(id == ExpectedWindowId(text));
  // The id is printed in decimal, so one read as "0x1F" must also be read from "31".
  if (id) FUZZ_CHECK(ParseWindowId(std::to_string(*id)) == id);
}

Result<ModuleOptions> ParseWords(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  argv.push_back("mozaru-xscreensaver");
  // The pointers borrow the words' own buffers, so the words must stay unchanged until the parse
  // returns.
  for (const std::string& word : words) argv.push_back(word.c_str());
  return ParseModuleOptions(static_cast<int>(argv.size()), argv.data());
}

void CheckModuleOptions(const std::vector<std::string>& words) {
  const Result<ModuleOptions> result = ParseWords(words);
  // A refusal always says why.
  FUZZ_CHECK(result.ok() || !result.message().empty());

  // Single-dash and double-dash spellings are the same options.
  std::vector<std::string> doubled = words;
  for (std::string& word : doubled) {
    // Values are doubled like options, so "-5" becomes "--5" and the outcome must still match.
    // Words that already start with two dashes stay as they are.
    if (word.starts_with("-") && !word.starts_with("--")) word.insert(0, "-");
  }
  const Result<ModuleOptions> again = ParseWords(doubled);
  FUZZ_CHECK(again.ok() == result.ok());
  if (!result) return;
  FUZZ_CHECK(*again == *result);

  const ModuleOptions& options = *result;
  if (options.interval_ms) FUZZ_CHECK(*options.interval_ms > 0);
  if (options.window_id) FUZZ_CHECK(*options.window_id != 0);
  const SettingsValues applied = ApplyOverrides({}, options);
  FUZZ_CHECK(applied.interval_ms ==
             options.interval_ms.value_or(kDefaultIntervalMs));

  // Where the module draws, with the host's variable unset and with the
  // last word as its value.
  for (const bool with_host : {false, true}) {
    const std::string host = words.empty() ? std::string() : words.back();
    const Result<DrawTarget> target =
        ChooseDrawTarget(options, with_host ? host.c_str() : nullptr);
    FUZZ_CHECK(target.ok() || !target.message().empty());
    const std::optional<uint32_t> host_id =
        with_host && !host.empty() ? ParseWindowId(host) : std::nullopt;
    // The branches fix the precedence: a window id among the options wins, then a host value that
    // is not empty, then the root option. A host value that does not parse must be refused, even
    // with the root option set.
    if (options.window_id) {
      FUZZ_CHECK(target.ok() && *target == (DrawTarget{DrawTargetKind::kWindow,
                                                       *options.window_id}));
    } else if (with_host && !host.empty()) {
      FUZZ_CHECK(host_id ? target.ok() &&
                               *target == (DrawTarget{DrawTargetKind::kWindow,
                                                      *host_id})
                         : !target.ok());
    } else {
      FUZZ_CHECK(target.ok() &&
                 target->kind == (options.root ? DrawTargetKind::kRootWindow
                                               : DrawTargetKind::kOwnWindow));
    }
  }
}

void FuzzOne(std::string_view bytes) {
  // A command line's words cannot hold NUL, so NUL separates them here.
  std::vector<std::string> words;
  // The bound includes bytes.size(), so empty input gives one empty word and "a" followed by NUL
  // gives "a" and "". There is thus at least one word, which words.front() below relies on.
  for (size_t start = 0; start <= bytes.size();) {
    const size_t end = std::min(bytes.find('\0', start), bytes.size());
    words.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& word : words) {
    CheckMode(word);
    CheckPreviewHandle(word);
    CheckWindowId(word);
  }
  // The saver decides by its first argument alone.
  std::vector<const char*> argv = {"saver"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  FUZZ_CHECK(DecideMode(static_cast<int>(argv.size()), argv.data()) ==
             DecideMode(words.front()));
  CheckModuleOptions(words);
}

}  // namespace
}  // namespace mozaru::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The view carries its length, so NUL bytes in the input reach the splitting loop instead of
  // ending the text.
  mozaru::fuzz::FuzzOne(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
