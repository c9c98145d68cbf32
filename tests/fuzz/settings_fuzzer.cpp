#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "forms/settings_file.h"
#include "model/ini_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace mozaru::fuzz {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ParseIniInteger as its contract states it, by a different route: strip
// the blanks and the sign, then count the significant digits.
std::optional<int32_t> ExpectedInteger(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// A cheap hash, so that the entry and value written vary with the input.
uint32_t Hash(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return hash;
}

// Reads the file that holds `bytes` and checks what the reader made of it.
SettingsText ReadAndCheck(const std::string& path, std::string_view bytes) {
  const Result<SettingsText> read = ReadSettingsText(path);
  FUZZ_CHECK(read.ok());
  const SettingsText& text = *read;
  FUZZ_CHECK(text.holds_nul == (bytes.find('\0') != std::string_view::npos));
  for (const SettingSpec& entry : kSettings) {
    const std::string& value = text.*entry.text;
    // One line holds one value: a line break in it would be a second entry
    // the reader swallowed.
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(ParseIniInteger(value) == ExpectedInteger(value));
  }
  const SettingsValues values = ToSettingsValues(text);
  FUZZ_CHECK(values.interval_ms ==
             ExpectedInteger(text.interval_ms).value_or(kDefaultIntervalMs));
  // The launcher's wait is held within its range, whatever the file says.
  FUZZ_CHECK(values.idle_wait_s >= Setting(SettingId::idle_wait_s).min &&
             values.idle_wait_s <= Setting(SettingId::idle_wait_s).max);
  return text;
}

void FuzzOne(std::string_view bytes) {
  FUZZ_CHECK(ParseIniInteger(bytes) == ExpectedInteger(bytes));

  const std::string path = SettingsPath(ScratchFolder());
  WriteFile(path, bytes);
  const SettingsText before = ReadAndCheck(path, bytes);

  const uint32_t hash = Hash(bytes);
  const SettingSpec& entry = kSettings[hash % std::size(kSettings)];
  const std::string value =
      hash % 7 == 0 ? std::string() : std::to_string(hash % 100000);

  // The line editor replaces bytes within one line at most, so no line of
  // the user's file is lost or joined to another.
  const std::string edited =
      SetIniValue(bytes, entry.section, entry.key, value);
  const size_t shorter = std::min(bytes.size(), edited.size());
  size_t prefix = 0;
  while (prefix < shorter && bytes[prefix] == edited[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix && bytes[bytes.size() - 1 - suffix] ==
                                          edited[edited.size() - 1 - suffix]) {
    ++suffix;
  }
  FUZZ_CHECK(bytes.substr(prefix, bytes.size() - prefix - suffix)
                 .find_first_of("\r\n") == std::string_view::npos);

  // Setting one entry must change that entry and nothing else the saver
  // reads, or leave the file exactly as it was.
  if (!WriteSettingValue(path, entry.section, entry.key, value).ok()) {
    FUZZ_CHECK(ReadFile(path) == bytes);
  } else {
    const std::string written = ReadFile(path);
    const SettingsText after = ReadAndCheck(path, written);
    FUZZ_CHECK(!after.holds_nul);
    for (const SettingSpec& other : kSettings) {
      const std::string& expected =
          &other == &entry ? value : before.*other.text;
      FUZZ_CHECK(after.*other.text == expected);
    }
  }
  // Neither outcome leaves a temporary copy behind.
  int files = 0;
  for (const auto& item :
       std::filesystem::directory_iterator(ScratchFolder())) {
    FUZZ_CHECK(item.path().filename() == "Data.ini");
    ++files;
  }
  FUZZ_CHECK(files == 1);
}

}  // namespace
}  // namespace mozaru::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mozaru::fuzz::FuzzOne(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
