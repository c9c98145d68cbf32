#include "platform/desktop_entry.h"

#include <glib.h>

#include <memory>
#include <optional>

namespace mozaru::platform {
namespace {

constexpr char kGroup[] = "Desktop Entry";

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GString = std::unique_ptr<char, GFree>;

// The word with its field codes applied for a start without files: %% is
// a '%', the codes for files and URLs and the deprecated ones stand for
// nothing, and a word that was one code alone is dropped (nullopt).
// %i, %c and %k would bring in the icon, the name and the entry's path,
// which no autostart command of ours takes; they are dropped too.
std::optional<std::string> ApplyFieldCodes(std::string_view word) {
  std::string out;
  bool only_codes = !word.empty();
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%' || i + 1 == word.size()) {
      out += word[i];
      only_codes = false;
      continue;
    }
    const char code = word[++i];
    if (code == '%') {
      out += '%';
      only_codes = false;
    }
  }
  if (only_codes) return std::nullopt;
  return out;
}

bool Boolean(GKeyFile* file, const char* key, bool fallback) {
  GError* error = nullptr;
  const gboolean value = g_key_file_get_boolean(file, kGroup, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return fallback;
  }
  return value != FALSE;
}

// A word as Exec's quoting rules ask: in double quotes when it holds a
// reserved character, with '"', '`', '$' and '\' escaped inside them. '%'
// is doubled, as it would start a field code.
std::string QuotedWord(std::string_view word) {
  std::string percent;
  for (const char c : word) {
    if (c == '%') percent += '%';
    percent += c;
  }
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  if (!percent.empty() &&
      percent.find_first_of(kReserved) == std::string::npos) {
    return percent;
  }
  std::string quoted = "\"";
  for (const char c : percent) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

Error NotUtf8(const std::string& key) {
  return Error{"the desktop entry's " + key +
               " would not be UTF-8, which desktop entries must be"};
}

}  // namespace

Result<DesktopEntry> ParseDesktopEntry(std::string_view text) {
  KeyFile file(g_key_file_new());
  GError* error = nullptr;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(),
                                 G_KEY_FILE_NONE, &error)) {
    Error failure{std::string("not a desktop entry: ") + error->message};
    g_error_free(error);
    return failure;
  }
  if (!g_key_file_has_group(file.get(), kGroup)) {
    return Error{"not a desktop entry: it has no [Desktop Entry] group"};
  }
  DesktopEntry entry;
  entry.hidden = Boolean(file.get(), "Hidden", false);
  entry.gnome_autostart_disabled =
      !Boolean(file.get(), "X-GNOME-Autostart-enabled", true);
  // The string's escapes (\s, \\ and the like) first, then the quoting.
  const GString exec(
      g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
  if (exec == nullptr) return entry;
  int argc = 0;
  char** argv = nullptr;
  if (!g_shell_parse_argv(exec.get(), &argc, &argv, nullptr)) return entry;
  for (int i = 0; i < argc; ++i) {
    if (std::optional<std::string> word = ApplyFieldCodes(argv[i])) {
      entry.exec.push_back(std::move(*word));
    }
  }
  g_strfreev(argv);
  return entry;
}

Result<std::string> FormatDesktopEntry(const DesktopEntryText& entry) {
  KeyFile file(g_key_file_new());
  g_key_file_set_string(file.get(), kGroup, "Type", "Application");
  for (const auto& [key, value] : entry.strings) {
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()),
                         nullptr)) {
      return NotUtf8(key);
    }
    g_key_file_set_string(file.get(), kGroup, key.c_str(), value.c_str());
  }
  if (!entry.exec.empty()) {
    std::string exec;
    for (const std::string& word : entry.exec) {
      if (!exec.empty()) exec += ' ';
      exec += QuotedWord(word);
    }
    if (!g_utf8_validate(exec.data(), static_cast<gssize>(exec.size()),
                         nullptr)) {
      return NotUtf8("Exec");
    }
    g_key_file_set_string(file.get(), kGroup, "Exec", exec.c_str());
  }
  for (const auto& [key, value] : entry.flags) {
    g_key_file_set_boolean(file.get(), kGroup, key.c_str(), value);
  }
  gsize length = 0;
  const GString data(g_key_file_to_data(file.get(), &length, nullptr));
  return std::string(data.get(), length);
}

}  // namespace mozaru::platform
